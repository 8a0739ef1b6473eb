// A run's records over the fake file system and a capturing console, for tests that hand
// files to the per-file step or the walk directly: each test gets its own.
#pragma once

#include "exe/exe_probe.h"
#include "qorvit/file/run_context.h"
#include "qorvit/records/settings.h"
#include "support/capture_console.h"
#include "support/fake_file_system.h"
#include "tfile/tfile.h"

namespace testing_support {

struct FakeRun {
  FakeFileSystem fs;
  CaptureConsole console;
  qorvit::Settings settings;
  qorvit::CompiledPatterns patterns;
  qorvit::RunTotals totals;
  tfile::Tfile sharedFile{8192, fs};
  exe::ExeAnalysis exe{fs};
  /// One run for the whole test: what it remembers between files is part of what is tested.
  qorvit::RunContext run{settings, patterns, totals, sharedFile, console, fs, exe, {}, {}};
};

}  // namespace testing_support
