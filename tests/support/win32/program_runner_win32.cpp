// Runs a program on Windows (under Wine on the build machine) with CreateProcessA: its
// standard input a pipe that holds the whole input, its output and errors in files.
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/program_runner.h"
#include "support/scratch_dir.h"
#include "support/win32/command_line.h"

namespace testing_support {

namespace {

// Owns one Windows handle or none. Both INVALID_HANDLE_VALUE and null count as none, since
// CreateFileA reports failure with the first and other calls use null.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Empties the source, so that one object alone closes the handle.
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  ~Handle() { reset(); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
    handle_ = handle;
  }
  HANDLE get() const { return handle_; }
  // For calls that fill in a handle, such as CreatePipe. The old value is overwritten without
  // being closed, so the object must be empty.
  HANDLE* out() { return &handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The TRUE in the security attributes makes the handle inheritable, which the child needs to write
// its output to it.
Handle inheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw std::runtime_error("cannot create " + path);
  return file;
}

// The process's environment with the extra NAME=value entries put in place.
std::string environmentBlock(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  char* strings = GetEnvironmentStringsA();
  // The strings lie one behind another and end with an empty one, so each step is a length plus
  // its terminator.
  for (const char* p = strings; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
    entries.emplace_back(p);
  }
  if (strings != nullptr) FreeEnvironmentStringsA(strings);
  for (const auto& entry : extra) {
    // The "=" stays in the compared name, so "PATH=x" replaces "Path=y" but leaves "PATHEXT=z"
    // alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (auto it = entries.begin(); it != entries.end();) {
      it = _strnicmp(it->c_str(), name.c_str(), name.size()) == 0 ? entries.erase(it) : it + 1;
    }
    entries.push_back(entry);
  }
  std::string block;
  for (const auto& entry : entries) block += entry + '\0';
  // Entries bring their own zero byte; this further one ends the block.
  return block + '\0';
}

ProgramResult runCommandLine(const std::string& program, const std::string& commandLine,
                             const std::string& workingDirectory, const ProgramOptions& options) {
  if (options.fileSizeLimit >= 0 || options.timeoutSeconds > 0 || options.whileRunning) {
    throw std::logic_error("a file size limit, a timeout and a watcher can only be set on POSIX");
  }
  // Declared ahead of the file handles, so that these are closed before it is destroyed, on a
  // throw as well.
  ScratchDir capture;
  const std::string outPath = (capture.path() / "stdout").string();
  const std::string errPath = (capture.path() / "stderr").string();
  Handle out = inheritableFile(outPath);
  Handle err = inheritableFile(errPath);

  // The whole input waits in the pipe before the program starts, so that what it did not
  // read can be told afterwards.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle inRead, inWrite;
  // The requested buffer exceeds the input (100 bytes ask for 4196), so that the write below can
  // finish although nobody reads yet.
  if (!CreatePipe(inRead.out(), inWrite.out(), &inherit,
                  static_cast<DWORD>(options.input.size() + 4096))) {
    throw std::runtime_error("CreatePipe failed");
  }
  // A write end inherited by the child would keep the pipe open, and a program that reads to the
  // end of its input would wait forever.
  SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
  DWORD written = 0;
  if (!options.input.empty() &&
      (!WriteFile(inWrite.get(), options.input.data(), static_cast<DWORD>(options.input.size()),
                  &written, nullptr) ||
       written != options.input.size())) {
    throw std::runtime_error("cannot fill the input pipe");
  }
  // Closes the last write end, so the program sees the end of its input after the buffered bytes.
  inWrite.reset();

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION process{};
  // CreateProcessA takes a writable command line, hence the copy.
  std::string line = commandLine;
  std::string environment = environmentBlock(options.environment);
  const std::string application = windowsPath(program);
  // TRUE lets the child inherit handles; the three in startup would mean nothing to it otherwise.
  if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                      environment.data(), workingDirectory.c_str(), &startup, &process)) {
    throw std::runtime_error("cannot start " + application + ": error " +
                             std::to_string(GetLastError()));
  }
  Handle child(process.hProcess);
  Handle thread(process.hThread);
  // Waiting before reading the output cannot stall the child, because the output goes to files and
  // not to a pipe that could fill up.
  WaitForSingleObject(child.get(), INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(child.get(), &exitCode);

  ProgramResult result;
  result.exitCode = static_cast<int>(exitCode);
  // The pipe has no writer left: what the program did not read comes, then the end.
  char rest[4096];
  DWORD got = 0;
  // Our own read end kept the unread bytes alive after the child's exit. The loop stops when
  // ReadFile fails on the drained pipe.
  while (ReadFile(inRead.get(), rest, sizeof rest, &got, nullptr) && got > 0) {
    result.unreadInput.append(rest, got);
  }
  out.reset();
  err.reset();
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  return result;
}

}  // namespace

// "/work/a" becomes "Z:\work\a"; an empty path or one without a leading slash comes back
// unchanged.
std::string windowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  // A path of the build machine: Wine shows its root as the drive Z:.
  std::string converted = "Z:" + path;
  for (char& c : converted) {
    if (c == '/') c = '\\';
  }
  return converted;
}

std::string quoteArgument(const std::string& argument) {
  if (argument.find('"') != std::string::npos) {
    throw std::logic_error("a double quote cannot be part of a Windows argument: " + argument);
  }
  // An empty argument needs quotes, or it would vanish from the command line.
  bool needsQuotes = argument.empty();
  // The cast keeps bytes above 127, negative where char is signed, from counting as blanks.
  for (char c : argument) needsQuotes = needsQuotes || static_cast<unsigned char>(c) <= ' ';
  return needsQuotes ? "\"" + argument + "\"" : argument;
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const ProgramOptions& options) {
  std::string commandLine = quoteArgument(windowsPath(program));
  // Arguments are quoted but not converted: a path among them must already be in the form the
  // program expects.
  for (const auto& argument : arguments) commandLine += " " + quoteArgument(argument);
  return runCommandLine(program, commandLine, workingDirectory, options);
}

ProgramResult runQorvit(const std::vector<std::string>& arguments,
                        const std::string& workingDirectory, const ProgramOptions& options) {
  return runProgram(QORVIT_BINARY, arguments, workingDirectory, options);
}

ProgramResult runQorvitWithCommandLine(const std::string& argumentText,
                                       const std::string& workingDirectory,
                                       const ProgramOptions& options) {
  // No blank is put behind the program's name, so argumentText must bring its own.
  return runCommandLine(QORVIT_BINARY, quoteArgument(windowsPath(QORVIT_BINARY)) + argumentText,
                        workingDirectory, options);
}

}  // namespace testing_support
