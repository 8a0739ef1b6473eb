#include "qorvit/ordered_walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "qorvit/process_file.h"
#include "qorvit/recorded_console.h"
#include "qorvit/walk.h"

namespace qorvit {

namespace {

constexpr int32_t kWindowSize = 8192;  // the reader's window, as the one-thread run has it
/// Files listed but not yet written, per worker: enough to keep every worker busy while
/// the committer writes, few enough that the directories they hold open stay few.
constexpr std::size_t kFilesAheadPerWorker = 32;
/// Lines of a file that is not yet the next one to write, kept before its worker waits.
constexpr std::size_t kHeldLinesBound = std::size_t{1} << 20;

// Ends a look ahead whose result is no longer wanted (the run stops, or the committer
// passes the file over): nothing of it is written.
struct LookAheadAbandoned {};

// Ends the listing thread when the run stops.
struct ListingStopped {};

// One file of the walk, from its listing to its commit.
struct FileTask {
  FileTask(std::string directoryPath, std::shared_ptr<platform::Directory> directory,
           platform::DirEntry entry)
      : directoryPath(std::move(directoryPath)),
        directory(std::move(directory)),
        entry(std::move(entry)) {}

  const std::string directoryPath;
  const std::shared_ptr<platform::Directory> directory;
  const platform::DirEntry entry;
  bool accepted = false;  ///< passes the path filters (set before the task is queued)

  // Guarded by the walk's mutex.
  bool opened = false;  ///< the worker knows which file it is (or gave up on the file)
  bool done = false;    ///< the look ahead ended; calls holds all it wrote
  bool dropped = false;
  std::optional<platform::FileIdentity> identity;
  std::optional<platform::FileState> stateAtOpen;  ///< none when the file was not readable
  std::vector<ConsoleCall> calls;
  int32_t hits = 0;
  bool final = false;  ///< see RunContext::lookAheadFinal
  std::exception_ptr error;

  /// Set by the committer when the file is the next one to write: its lines then go out
  /// as they come.
  std::atomic<bool> atFront{false};
};

class OrderedWalk {
 public:
  OrderedWalk(int32_t workers, RunContext& run)
      : run_(run),
        workers_(workers),
        window_(kFilesAheadPerWorker * workers),
        encoding_(run.console.encoding()),
        terminal_(run.console.outputIsTerminal()) {}
  OrderedWalk(const OrderedWalk&) = delete;
  OrderedWalk& operator=(const OrderedWalk&) = delete;
  ~OrderedWalk() { stop(); }

  void walk(const std::string& directory, const std::string& mask) {
    // The descriptor table grows here, once, and not under the threads' opens.
    platform::reserveDescriptors(window_ + static_cast<std::size_t>(workers_) * 4 + 64);
    lister_ = std::thread([this, directory, mask] { list(directory, mask); });
    for (int32_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
    commitAll();
    stop();
    run_.totals.filesSeen += listingTotals_.filesSeen;
    run_.totals.directoriesEntered += listingTotals_.directoriesEntered;
  }

 private:
  // One worker's own reader, probe and console: nothing of one file carries into another.
  struct Worker {
    Worker(RunContext& run, platform::TerminalEncoding encoding, bool terminal)
        : file(kWindowSize, run.fileSystem),
          exe(run.fileSystem),
          console(encoding, terminal),
          context{run.settings, run.patterns, totals, file, console, run.fileSystem, exe, {}, {}} {
      context.lookAhead = true;
    }
    RunTotals totals;
    tfile::Tfile file;
    exe::ExeAnalysis exe;
    RecordedConsole console;
    RunContext context;
  };

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workAvailable_.notify_all();
    spaceAvailable_.notify_all();
    frontMoved_.notify_all();
    if (lister_.joinable()) lister_.join();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  // The listing thread: the sequential walk itself, queueing each file instead of
  // searching it. It waits while the queue holds as many files as the window allows.
  void list(const std::string& directory, const std::string& mask) {
    std::exception_ptr error;
    try {
      const FileVisitor queue = [this](const std::string& path,
                                       const std::shared_ptr<platform::Directory>& handle,
                                       const platform::DirEntry& entry) {
        auto task = std::make_shared<FileTask>(path, handle, entry);
        task->accepted = passesPathFilters(path, run_.settings);
        std::unique_lock<std::mutex> lock(mutex_);
        spaceAvailable_.wait(lock, [this] { return stopping_ || tasks_.size() < window_; });
        if (stopping_) throw ListingStopped{};
        tasks_.push_back(std::move(task));
        lock.unlock();
        workAvailable_.notify_one();
        committerWake_.notify_one();
      };
      walkDirectory(directory, mask, run_.settings.recurse, queue, listingTotals_, run_.fileSystem);
    } catch (const ListingStopped&) {
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      listingDone_ = true;
      listingError_ = error;
    }
    committerWake_.notify_one();
  }

  void work() {
    Worker worker(run_, encoding_, terminal_);
    for (;;) {
      std::shared_ptr<FileTask> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workAvailable_.wait(lock, [this] { return stopping_ || nextClaim_ < tasks_.size(); });
        if (stopping_) return;
        task = tasks_[nextClaim_++];
      }
      lookAhead(*task, worker);
    }
  }

  // Hands the recorded lines to the committer; a file that is not the next one waits
  // here once its lines pass the bound, until it is (or is no longer wanted).
  void publish(FileTask& task, RecordedConsole& console, bool atEnd) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!atEnd && console.heldBytes() > kHeldLinesBound) {
      frontMoved_.wait(lock, [&] { return stopping_ || task.dropped || task.atFront.load(); });
    }
    if (stopping_ || task.dropped) throw LookAheadAbandoned{};
    std::vector<ConsoleCall> calls = console.take();
    if (task.calls.empty()) {
      task.calls = std::move(calls);
    } else {
      std::move(calls.begin(), calls.end(), std::back_inserter(task.calls));
    }
    lock.unlock();
    committerWake_.notify_one();
  }

  void lookAhead(FileTask& task, Worker& worker) {
    RecordedConsole& console = worker.console;
    (void)console.take();
    worker.totals = RunTotals{};
    std::exception_ptr error;
    bool abandoned = false;
    try {
      if (!task.accepted) throw LookAheadAbandoned{};
      OpenedEntry file = openEntry(*task.directory, task.entry);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        task.opened = true;
        task.identity = file.identity;
        if (file.opened.file) task.stateAtOpen = file.opened.state;
        if (task.dropped || stopping_) throw LookAheadAbandoned{};
      }
      committerWake_.notify_one();
      console.watch([&](ConsoleCall::Kind kind) {
        // The next file's lines go out as they come, a shown name at once; another
        // file's only when they grow too many.
        const bool lineDone =
            kind == ConsoleCall::Kind::kEndLine || kind == ConsoleCall::Kind::kFlush;
        if ((lineDone && task.atFront.load()) || console.heldBytes() > kHeldLinesBound) {
          publish(task, console, false);
        }
      });
      processOpenedFile(task.directoryPath, *task.directory, task.entry, std::move(file),
                        worker.context);
    } catch (const LookAheadAbandoned&) {
      abandoned = true;
    } catch (...) {
      error = std::current_exception();
    }
    console.watch(nullptr);
    if (!abandoned) {
      try {
        publish(task, console, true);
      } catch (const LookAheadAbandoned&) {
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task.opened = true;
      task.done = true;
      task.error = error;
      task.hits = worker.totals.totalHits;
      task.final = worker.context.lookAheadFinal;
    }
    committerWake_.notify_one();
  }

  // The calling thread: each file in the walk's order.
  void commitAll() {
    for (;;) {
      std::shared_ptr<FileTask> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        committerWake_.wait(lock, [this] { return !tasks_.empty() || listingDone_; });
        if (tasks_.empty()) {
          // A listing that failed ends the run where the one-thread walk would have.
          if (listingError_) std::rethrow_exception(listingError_);
          return;
        }
        task = tasks_.front();
      }
      commit(*task);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.pop_front();
        if (nextClaim_ > 0) --nextClaim_;
      }
      spaceAvailable_.notify_one();
    }
  }

  void drop(FileTask& task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task.dropped = true;
    }
    frontMoved_.notify_all();
  }

  void commit(FileTask& task) {
    if (!task.accepted) return;
    ++run_.totals.filesAccepted;
    if (run_.settings.newGiven) {
      commitWrite(task);
    } else {
      commitSearch(task);
    }
  }

  // A search-only run: the worker's lines are the file's lines, written as they come.
  void commitSearch(FileTask& task) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      committerWake_.wait(lock, [&] { return task.opened; });
      if (task.identity && !run_.filesHandled.insert(*task.identity).second) {
        lock.unlock();
        drop(task);
        return;
      }
      task.atFront = true;
    }
    frontMoved_.notify_all();
    for (;;) {
      std::vector<ConsoleCall> calls;
      bool done = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        committerWake_.wait(lock, [&] { return task.done || !task.calls.empty(); });
        calls.swap(task.calls);
        done = task.done;
      }
      replay(calls, run_.console);
      if (done) break;
    }
    if (task.error) std::rethrow_exception(task.error);
    run_.totals.totalHits = addHits(run_.totals.totalHits, task.hits);
  }

  // A write run: the worker's result stands only for a file it found no hit in and that
  // its name still stands for, unchanged; any other file the committer handles itself,
  // after every earlier file's copy or patch.
  void commitWrite(FileTask& task) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      task.atFront = true;
      frontMoved_.notify_all();
      committerWake_.wait(lock, [&] { return task.done; });
    }
    bool stands = task.final && !task.error && task.stateAtOpen.has_value();
    if (stands) {
      const std::optional<platform::FileState> now = task.directory->stateOf(task.entry.name);
      stands = now && platform::unchangedSince(*now, *task.stateAtOpen);
    }
    if (stands) {
      if (task.identity && !run_.filesHandled.insert(*task.identity).second) return;
      replay(task.calls, run_.console);
      run_.totals.totalHits = addHits(run_.totals.totalHits, task.hits);
      return;
    }
    OpenedEntry file = openEntry(*task.directory, task.entry);
    if (file.identity && !run_.filesHandled.insert(*file.identity).second) return;
    processOpenedFile(task.directoryPath, *task.directory, task.entry, std::move(file), run_);
  }

  RunContext& run_;
  const int32_t workers_;
  const std::size_t window_;
  // What the real console says of itself, asked once, before the threads start.
  const platform::TerminalEncoding encoding_;
  const bool terminal_;
  RunTotals listingTotals_;  ///< the listing thread's own

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable spaceAvailable_;
  std::condition_variable committerWake_;
  std::condition_variable frontMoved_;
  std::deque<std::shared_ptr<FileTask>> tasks_;  ///< listed, not yet committed, in order
  std::size_t nextClaim_ = 0;                    ///< the first task no worker took yet
  bool listingDone_ = false;
  std::exception_ptr listingError_;
  bool stopping_ = false;

  std::thread lister_;
  std::vector<std::thread> threads_;
};

}  // namespace

bool walksWithWorkers(const Settings& settings, int32_t threads) {
  if (threads <= 1) return false;
  if (!settings.newGiven) return true;
  return std::none_of(settings.extensionRule.begin(), settings.extensionRule.end(),
                      [](char c) { return platform::isPathBoundary(c); });
}

void walkWithWorkers(const std::string& directory, const std::string& mask, int32_t workers,
                     RunContext& run) {
  OrderedWalk walk(workers, run);
  walk.walk(directory, mask);
}

}  // namespace qorvit
