// How far a long piece of work is, shown on the console's current line while it runs: a
// thread of its own draws the per cent and the rate a few times a second, once the work has
// taken a second, and erases it again before anything else is written there. Knows no file:
// the work is a count of bytes done out of a total that its sampler tells.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console.h"

namespace qorvit {

/// Bytes done of a piece of work, and its total.
struct ProgressSample {
  int64_t done = 0;
  int64_t total = 0;
};

/// The text drawn for a sample: the per cent and the rate, always kProgressWidth
/// characters, in the program's own text (Windows-1252).
std::string progressText(const ProgressSample& sample, double bytesPerSecond);
constexpr int kProgressWidth = 20;

class ProgressLine {
 public:
  struct Timing {
    std::chrono::milliseconds first{1000};  ///< nothing is drawn before the work took this
    std::chrono::milliseconds every{250};   ///< then it is drawn again so often
  };

  /// console: the one the work's lines go to; only a terminal's is worth drawing on.
  explicit ProgressLine(platform::Console& console) : ProgressLine(console, Timing{}) {}
  ProgressLine(platform::Console& console, Timing timing);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  /// Ends a watch still running and the thread.
  ~ProgressLine();

  /// Begins to watch a piece of work that starts now. room: the columns left on the
  /// current line; the progress is drawn only where it fits, since what wraps cannot be
  /// erased. The sampler is called on the drawing thread.
  void watch(std::function<ProgressSample()> sample, int room);
  /// Writes on the console while a watch runs: what was drawn is erased first, and the
  /// progress is drawn on the line that write leaves (roomAfter columns left) when next
  /// due. Without a watch it only calls write.
  void write(const std::function<void()>& write, int roomAfter);
  /// Ends the watch: what was drawn is erased, and the console is the caller's alone again.
  void end();

 private:
  void draw();
  void erase();
  void loop();

  platform::Console& console_;
  const Timing timing_;
  std::mutex mutex_;  ///< guards everything below and every console write during a watch
  std::condition_variable changed_;
  std::thread thread_;
  bool stopping_ = false;
  bool watching_ = false;
  uint64_t generation_ = 0;  ///< raised by every watch and end
  std::function<ProgressSample()> sample_;
  int room_ = 0;
  int drawn_ = 0;  ///< characters drawn that stand on the console now
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point next_;  ///< when the progress is drawn next
  // The rate: the sample of about a second ago.
  std::chrono::steady_clock::time_point rateFrom_;
  int64_t rateFromDone_ = 0;
  double rate_ = 0;
};

}  // namespace qorvit
