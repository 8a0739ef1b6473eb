// The console on Windows: standard output in binary mode with CR LF line ends, one
// character at a time from standard input, the warning box from user32. On a console
// window the program's own texts are shown in its output code page (console_text_win32.h);
// a file or a pipe gets their bytes as they are.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/buffered_console.h"
#include "platform/errors.h"
#include "platform/win32/console_text_win32.h"

namespace platform {

namespace {

class Win32Console final : public BufferedConsole {
 public:
  Win32Console()
      : BufferedConsole(consoleCodePageOf(GetStdHandle(STD_OUTPUT_HANDLE)) != 0,
                        consoleCodePageOf(GetStdHandle(STD_ERROR_HANDLE)) != 0),
        outputCodePage_(consoleCodePageOf(GetStdHandle(STD_OUTPUT_HANDLE))),
        errorCodePage_(consoleCodePageOf(GetStdHandle(STD_ERROR_HANDLE))) {
    // The program writes its own CR LF; the C run time must not add a CR of its own.
    if (_fileno(stdout) >= 0) _setmode(_fileno(stdout), _O_BINARY);
    if (_fileno(stdin) >= 0) _setmode(_fileno(stdin), _O_BINARY);
  }

  // File names and typed strings keep their own treatment (write): only the program's
  // texts are converted here.
  void writeText(std::string_view ownText) override {
    write(ownTextForConsole(ownText, outputCodePage_));
  }

  bool debuggerAttached() override { return IsDebuggerPresent() != 0; }

  TerminalEncoding encoding() override { return TerminalEncoding::Windows1252; }

  int terminalColumns() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!outputIsTerminal() ||
        !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
      return 0;
    }
    return info.dwSize.X;  // a line wraps at the buffer's width, not the window's
  }

  std::vector<FileIdentity> outputFiles() override {
    std::vector<FileIdentity> files;
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      HANDLE handle = GetStdHandle(stream);
      BY_HANDLE_FILE_INFORMATION info;
      if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
          GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        continue;
      }
      files.push_back({info.dwVolumeSerialNumber,
                       (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow});
    }
    return files;
  }

 private:
  std::string errorText(const MixedText& line) override {
    std::string shown;
    for (const auto& piece : line.pieces()) {
      shown += piece.ownText ? ownTextForConsole(piece.content, errorCodePage_) : piece.content;
    }
    return shown;
  }

  void writeOutput(std::string_view bytes) override {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
      const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(output, data, chunk, &written, nullptr)) {
        throw IoError(static_cast<int>(GetLastError()));
      }
      if (written == 0) throw IoError(ERROR_WRITE_FAULT);
      data += written;
      size -= written;
    }
  }

  // Standard error only adds to what the exit code and standard output tell: a failure
  // there is not worth ending the run over.
  void writeError(std::string_view text) override {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
      (void)WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
  }

  int readInput() override {
    // One byte straight from the handle: whatever follows stays for the next reader,
    // and a console delivers it once the user ends the line.
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    unsigned char c = 0;
    DWORD got = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return -1;
    if (!ReadFile(input, &c, 1, &got, nullptr) || got != 1) return -1;
    return c;
  }

  void showWarningBox(const MixedText& text) override {
    // Windows has one code page for both the program's text and the names: nothing to convert.
    const std::string flat = text.flat();
    const int answer = MessageBoxA(nullptr, flat.c_str(), "Warnung", MB_OK | MB_ICONWARNING);
    if (answer == 0 || answer == -1) {
      // No desktop to show the box on (a service, a machine without a display): rather
      // than lose the text, it goes to standard error, as the POSIX build draws the box.
      writeError(errorText(MixedText("Warnung: ").append(text)) + lineEnd());
    }
  }

  const unsigned outputCodePage_;  ///< 0 when standard output is no console
  const unsigned errorCodePage_;   ///< the same for standard error
};

}  // namespace

Console& realConsole() {
  static Win32Console console;
  return console;
}

const char* lineEnd() { return "\r\n"; }

}  // namespace platform
