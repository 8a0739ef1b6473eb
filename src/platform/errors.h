// The errors that the run does not handle. Each ends the run with the report
// "Exception <kind> in Modul <program> bei <place>." and exit code 1; the platform's file
// and console layers raise IoError with the platform's own error code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/terminal_text.h"

namespace platform {

class RunError : public std::runtime_error {
 public:
  /// An error whose message is the program's own text alone.
  RunError(std::string kind, const std::string& message);
  /// An error whose message holds the user's bytes as well (a typed value, a system text).
  RunError(std::string kind, MixedText message);
  const std::string& kind() const { return kind_; }
  /// The message as the report shows it; what() holds the same bytes, unmarked.
  const MixedText& message() const { return message_; }
  /// Where the error arose, as the report shows it (eight hexadecimal digits).
  uint32_t place() const { return place_; }
  /// What the error is about (the file being worked on, standard output), for the line on
  /// standard error that names it with its cause; the report on standard output never
  /// shows it. Empty until someone who knows sets it; the first to set it wins, since the
  /// nearest to the failure knows best.
  const MixedText& subject() const { return subject_; }
  void setSubjectOnce(MixedText subject) {
    if (subject_.empty()) subject_ = std::move(subject);
  }

 private:
  std::string kind_;
  MixedText message_;
  uint32_t place_;
  MixedText subject_;
};

/// A failed file or console operation: "E/A-Fehler N (system text)".
class IoError : public RunError {
 public:
  explicit IoError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

/// The system's own text for an error code (errno, GetLastError).
std::string systemErrorText(int code);

}  // namespace platform
