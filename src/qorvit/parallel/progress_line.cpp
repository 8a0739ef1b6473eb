#include "qorvit/parallel/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

#include "platform/threads.h"

namespace qorvit {

namespace {

using Clock = std::chrono::steady_clock;

// The rate is measured over about this long, so that it follows the work without jumping.
constexpr std::chrono::milliseconds kRateSpan{1000};
constexpr std::chrono::milliseconds kRateShortest{200};

}  // namespace

std::string progressText(const ProgressSample& sample, double bytesPerSecond) {
  int64_t percent = sample.total > 0 ? sample.done * 100 / sample.total : 0;
  percent = std::clamp<int64_t>(percent, 0, 100);
  char text[64];
  std::snprintf(text, sizeof text, " %3d %% ", static_cast<int>(percent));
  std::string line = text;
  if (bytesPerSecond > 0) {
    const double megabytes = std::min(bytesPerSecond / 1e6, 99999.9);
    std::snprintf(text, sizeof text, "%8.1f MB/s", megabytes);
    line += text;
    std::replace(line.begin(), line.end(), '.', ',');  // German: a decimal comma
  }
  line.resize(static_cast<std::size_t>(kProgressWidth), ' ');
  return line;
}

ProgressLine::ProgressLine(platform::Console& console, Timing timing)
    : console_(console), timing_(timing) {}

ProgressLine::~ProgressLine() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ProgressLine::watch(std::function<ProgressSample()> sample, int room) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    try {
      // It holds the interrupts back, as every thread but the calling one does: they must
      // come where the copy being written is known.
      thread_ = platform::startWorkerThread([this] { loop(); });
    } catch (const std::system_error&) {
      return;  // no thread to be had: the work goes on without its progress
    }
  }
  sample_ = std::move(sample);
  room_ = room;
  drawn_ = 0;
  watching_ = true;
  ++generation_;
  started_ = Clock::now();
  next_ = started_ + timing_.first;
  rateFrom_ = started_;
  rateFromDone_ = sample_().done;
  rate_ = 0;
  changed_.notify_all();
}

void ProgressLine::write(const std::function<void()>& write, int roomAfter) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (watching_) erase();
  write();
  room_ = roomAfter;
}

void ProgressLine::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!watching_) return;
  watching_ = false;
  ++generation_;
  changed_.notify_all();
  erase();
}

void ProgressLine::erase() {
  if (drawn_ == 0) return;
  const auto count = static_cast<std::size_t>(drawn_);
  drawn_ = 0;
  console_.write(std::string(count, '\b') + std::string(count, ' ') + std::string(count, '\b'));
  console_.flush();
}

void ProgressLine::draw() {
  const ProgressSample sample = sample_();
  const Clock::time_point now = Clock::now();
  if (sample.done < rateFromDone_) {
    // The work went back to an earlier place (the copy behind its search): measured anew.
    rateFrom_ = now;
    rateFromDone_ = sample.done;
    rate_ = 0;
  } else if (now - rateFrom_ >= kRateShortest) {
    const double seconds = std::chrono::duration<double>(now - rateFrom_).count();
    rate_ = static_cast<double>(sample.done - rateFromDone_) / seconds;
    if (now - rateFrom_ >= kRateSpan) {
      rateFrom_ = now;
      rateFromDone_ = sample.done;
    }
  }
  if (room_ <= kProgressWidth) return;  // it would wrap, and could not be erased
  std::string text(static_cast<std::size_t>(drawn_), '\b');
  console_.write(text);
  console_.writeText(progressText(sample, rate_));
  drawn_ = kProgressWidth;
  console_.flush();
}

void ProgressLine::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!watching_) {
      changed_.wait(lock, [this] { return stopping_ || watching_; });
      continue;
    }
    const uint64_t generation = generation_;
    const auto changed = [&] { return stopping_ || generation_ != generation; };
    if (changed_.wait_until(lock, next_, changed)) continue;
    try {
      draw();
    } catch (...) {
      // The console failed: the work's own next line meets that error and reports it.
      watching_ = false;
      drawn_ = 0;
    }
    next_ = Clock::now() + timing_.every;
  }
}

}  // namespace qorvit
