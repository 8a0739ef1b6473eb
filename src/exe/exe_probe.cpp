#include "exe/exe_probe.h"

#include <algorithm>
#include <iterator>

#include "exe/dos_header.h"
#include "exe/ne_checks.h"
#include "exe/pe_analysis.h"
#include "exe/probe_read.h"
#include "utility/unsigned_compare.h"

namespace exe {

namespace {

constexpr int32_t kProbeWindowSize = 8192;

struct ExtendedSignature {
  char first;
  char second;
  ExeKind kind;
};

// Only the two letters count; they are compared exactly, so "pe" is no PE header.
constexpr ExtendedSignature kExtendedSignatures[] = {
    {'P', 'E', ExeKind::PE}, {'N', 'E', ExeKind::NE}, {'L', 'E', ExeKind::LE},
    {'L', 'X', ExeKind::LX}, {'M', 'P', ExeKind::MP}, {'W', '3', ExeKind::W3},
};

ExeKind extendedKind(uint8_t first, uint8_t second) {
  for (const auto& signature : kExtendedSignatures) {
    if (first == static_cast<uint8_t>(signature.first) &&
        second == static_cast<uint8_t>(signature.second)) {
      return signature.kind;
    }
  }
  return ExeKind::None;
}

bool isMzSignature(const uint8_t (&signature)[2]) {
  return (signature[0] == 'M' && signature[1] == 'Z') ||
         (signature[0] == 'Z' && signature[1] == 'M');
}

}  // namespace

void ExeRelease(ExeAnalysis& analysis) {
  // Taken out first, so that a failed close still leaves no half-released reader behind.
  std::unique_ptr<tfile::Tfile> reader = std::move(analysis.probeFile);
  if (reader) reader->destroy();
}

namespace {

// The state that every probe starts from, with a new reader that is not yet open.
tfile::Tfile& startProbe(ExeAnalysis& analysis) {
  analysis.kind = ExeKind::None;
  ExeRelease(analysis);
  std::fill(std::begin(analysis.dosHeader), std::end(analysis.dosHeader), uint8_t{0});
  analysis.extendedHeaderOffset = 0;
  analysis.probeFile = std::make_unique<tfile::Tfile>(kProbeWindowSize, analysis.fileSystem);
  return *analysis.probeFile;
}

// Everything of the probe after the open of its reader.
int32_t probeOpenFile(ExeAnalysis& analysis) {
  tfile::Tfile& file = *analysis.probeFile;
  if (file.fileSize() < 64) return kExeNotExecutable;
  if (!file.readAt(0, sizeof analysis.dosHeader, analysis.dosHeader)) return kExeHeaderUnreadable;

  const DosHeaderFields dos = dosHeaderFields(analysis.dosHeader);
  const int32_t imageSize = loadImageSize(dos);
  if (file.fileSize() < imageSize) return kExeNotExecutable;

  const bool isMz = isMzSignature(dos.signature);
  if (isMz && dos.relocationOffset < 64) analysis.kind = ExeKind::Dos;
  if (!isMz || (dos.relocationOffset != 0 && dos.relocationOffset < 28) || headerSize(dos) < 32 ||
      imageSize == 0) {
    return kExeNotExecutable;
  }
  if (dos.relocationOffset < 64) return kExeProbeOk;

  // An offset of 0 or past the end of the file means there is no extended header, which
  // is no error: the probe still answers 0, with no kind.
  const uint32_t x = dos.extendedHeaderOffset;
  analysis.extendedHeaderOffset = x;
  // Every 32-bit offset lies inside a file of 4 GiB or more; only a smaller size is
  // compared (a size cut to 32 bits would turn away headers inside the file).
  const int64_t size = file.fileSize();
  const bool pastTheEnd =
      size <= int64_t{UINT32_MAX} && utility::unsignedGreater(x, static_cast<uint32_t>(size));
  if (x == 0 || pastTheEnd) return kExeProbeOk;
  if (!file.seek(x)) return kExeProbeOk;
  const uint8_t first = file.readByte();
  const uint8_t second = file.readByte();
  analysis.kind = extendedKind(first, second);

  switch (analysis.kind) {
    case ExeKind::PE:
      ExeAnalysePE(analysis, x);
      return kExeProbeOk;
    case ExeKind::NE:
      return neCheckResult(file, x);
    default:
      return kExeProbeOk;
  }
}

}  // namespace

int32_t ExeProbe(ExeAnalysis& analysis, const std::string& fileName, char /*reportMode*/) {
  if (!startProbe(analysis).open(fileName)) return kExeCannotOpen;
  return probeOpenFile(analysis);
}

int32_t ExeProbe(ExeAnalysis& analysis, const std::string& fileName, char /*reportMode*/,
                 platform::OpenedFile file) {
  if (!startProbe(analysis).open(fileName, std::move(file))) return kExeCannotOpen;
  return probeOpenFile(analysis);
}

}  // namespace exe
