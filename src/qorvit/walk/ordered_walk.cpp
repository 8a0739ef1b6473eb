#include "qorvit/walk/ordered_walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "qorvit/file/process_file.h"
#include "qorvit/parallel/recorded_console.h"
#include "qorvit/walk/walk.h"
#include "tfile/hit_finder.h"

namespace qorvit {

namespace {

/// Files listed but not yet written, per worker: enough to keep every worker busy while
/// the committer writes, few enough that the directories they hold open stay few.
constexpr std::size_t kFilesAheadPerWorker = 32;
/// From this thread count on, the tree is walked with workers.
constexpr int32_t kFewestThreadsToWalkWith = 3;
/// Files the listing thread queues at once, and that a worker takes at once.
constexpr std::size_t kFilesListedAtOnce = 16;
constexpr std::size_t kFilesClaimedAtOnce = 4;
/// Subdirectories of one directory that helpers open and list ahead of the listing thread.
constexpr std::size_t kDirectoriesListedAhead = 4;
/// One listing helper for so many workers.
constexpr int32_t kWorkersPerListingHelper = 4;
/// Files behind the front, per worker, that the committer waits for before it writes.
constexpr std::size_t kFilesCommittedPerWorker = 2;
/// Lines of a file that is not yet the next one to write, kept before its worker waits.
constexpr std::size_t kHeldLinesBound = std::size_t{1} << 20;

// Ends a look ahead whose result is no longer wanted (the run stops, or the committer
// passes the file over): nothing of it is written.
struct LookAheadAbandoned {};

/// The size from which the search of one file pays for threads of its own (below it the
/// workers of the parallel search would have less than two blocks each to do).
const int64_t kThreadedSearchFrom = 2 * tfile::SearchThreads{}.perWorker;

// Ends the listing thread when the run stops.
struct ListingStopped {};

// One file of the walk, from its listing to its commit.
struct FileTask {
  FileTask(std::shared_ptr<const std::string> directoryPath,
           std::shared_ptr<platform::Directory> directory, platform::DirEntry entry)
      : directoryPath(std::move(directoryPath)),
        directory(std::move(directory)),
        entry(std::move(entry)) {}

  const std::shared_ptr<const std::string> directoryPath;  ///< shared by a directory's files
  const std::shared_ptr<platform::Directory> directory;
  const platform::DirEntry entry;
  bool accepted = false;  ///< passes the path filters (set before the task is queued)

  /// How far the worker is: what it wrote before a stage is the committer's once the stage
  /// is seen.
  enum Stage : int { kQueued = 0, kOpened = 1, kDone = 2 };
  std::atomic<int> stage{kQueued};
  // Written by the worker before kOpened.
  std::optional<platform::FileIdentity> identity;
  std::optional<platform::FileState> stateAtOpen;  ///< none when the file was not readable
  /// A big file of a search-only run: the committer searches it, with the run's threads.
  bool byCommitter = false;
  // Written by the worker before kDone.
  int64_t hits = 0;
  bool final = false;  ///< see RunContext::lookAheadFinal
  std::exception_ptr error;
  /// The console calls handed over so far; guarded by the walk's front mutex until kDone
  /// once handedOver is set, the worker's alone before.
  std::vector<ConsoleCall> calls;
  std::atomic<bool> handedOver{false};  ///< set under the front mutex

  /// Set by the committer when the file is the next one to write: its lines then go out
  /// as they come.
  std::atomic<bool> atFront{false};
  std::atomic<bool> dropped{false};
};

using TaskList = std::vector<std::shared_ptr<FileTask>>;

class OrderedWalk {
 public:
  OrderedWalk(int32_t workers, RunContext& run)
      : run_(run),
        workers_(workers),
        window_(kFilesAheadPerWorker * workers),
        listingHelpers_(workers / kWorkersPerListingHelper),
        encoding_(run.console.encoding()),
        terminal_(run.console.outputIsTerminal()) {}
  OrderedWalk(const OrderedWalk&) = delete;
  OrderedWalk& operator=(const OrderedWalk&) = delete;
  ~OrderedWalk() { stop(); }

  void walk(const std::string& directory, const std::string& mask) {
    mask_ = mask;
    // The descriptor table grows here, once, and not under the threads' opens.
    platform::reserveDescriptors(window_ + static_cast<std::size_t>(workers_) * 4 + 64);
    for (int32_t i = 0; i < listingHelpers_; ++i) helpers_.emplace_back([this] { help(); });
    lister_ = std::thread([this, directory] { list(directory); });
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
      std::lock_guard<std::mutex> lock(queueMutex_);
      stopping_ = true;
    }
    { std::lock_guard<std::mutex> lock(frontMutex_); }
    workAvailable_.notify_all();
    spaceAvailable_.notify_all();
    frontMoved_.notify_all();
    if (lister_.joinable()) lister_.join();
    {
      std::lock_guard<std::mutex> lock(listingMutex_);
      listingStop_ = true;
    }
    listingRequested_.notify_all();
    for (std::thread& thread : helpers_) {
      if (thread.joinable()) thread.join();
    }
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  // A directory of the walk, opened and listed by a helper ahead of the listing thread,
  // or by the listing thread itself when no helper took it yet.
  struct Listing {
    Listing(std::shared_ptr<platform::Directory> parent, SubdirectoryEntry entry)
        : parent(std::move(parent)), entry(std::move(entry)) {}
    const std::shared_ptr<platform::Directory> parent;
    const SubdirectoryEntry entry;
    enum State : int { kWaiting = 0, kTaken = 1, kListed = 2 };
    std::atomic<int> state{kWaiting};
    bool byHelper = false;  ///< written with the rest
    // Written by whoever took it, before kListed.
    std::shared_ptr<platform::Directory> handle;  ///< none when the open was refused
    TaskList files;
    std::vector<SubdirectoryEntry> subdirectories;
    std::exception_ptr filesError;           ///< the files' list failed
    std::exception_ptr subdirectoriesError;  ///< the subdirectories' list failed
  };
  using ListingPointer = std::shared_ptr<Listing>;

  // Opens and lists one directory, as the walk would when it enters it.
  void fill(Listing& listing) {
    listing.handle = openToWalk(*listing.parent, listing.entry.name);
    if (!listing.handle) return;
    try {
      listing.files = tasksOf(listing.entry.path, listing.handle);
    } catch (...) {
      listing.filesError = std::current_exception();
      return;
    }
    if (!run_.settings.recurse) return;
    try {
      listing.subdirectories = subdirectoriesToWalk(*listing.handle, listing.entry.path);
    } catch (...) {
      listing.subdirectoriesError = std::current_exception();
    }
  }

  TaskList tasksOf(const std::string& path, const std::shared_ptr<platform::Directory>& handle) {
    const auto shared = std::make_shared<const std::string>(path);
    const bool accepted = passesPathFilters(path, run_.settings);
    TaskList tasks;
    for (auto& entry : handle->list(mask_, kFileSearchAttributes)) {
      tasks.push_back(std::make_shared<FileTask>(shared, handle, std::move(entry)));
      tasks.back()->accepted = accepted;
    }
    return tasks;
  }

  // A helper: takes the latest requested directory first (the walk goes depth first).
  void help() {
    for (;;) {
      ListingPointer listing;
      {
        std::unique_lock<std::mutex> lock(listingMutex_);
        listingRequested_.wait(lock, [this] { return listingStop_ || !requests_.empty(); });
        if (listingStop_) return;
        listing = std::move(requests_.back());
        requests_.pop_back();
      }
      int waiting = Listing::kWaiting;
      if (!listing->state.compare_exchange_strong(waiting, Listing::kTaken)) continue;
      listing->byHelper = true;
      fill(*listing);
      {
        std::lock_guard<std::mutex> lock(listingMutex_);
        listing->state.store(Listing::kListed);
      }
      listingFilled_.notify_all();
    }
  }

  void request(const ListingPointer& listing) {
    if (listingHelpers_ == 0) return;
    {
      std::lock_guard<std::mutex> lock(listingMutex_);
      requests_.push_back(listing);
    }
    listingRequested_.notify_one();
  }

  // The listing, filled by a helper or, when none took it yet, here.
  void obtain(Listing& listing) {
    int waiting = Listing::kWaiting;
    if (listing.state.compare_exchange_strong(waiting, Listing::kTaken)) {
      fill(listing);
      listing.state.store(Listing::kListed);
      return;
    }
    if (listing.state.load() == Listing::kListed) return;
    std::unique_lock<std::mutex> lock(listingMutex_);
    listingFilled_.wait(lock, [&] { return listing.state.load() == Listing::kListed; });
  }

  // The listing thread: the sequential walk's order, queueing the files instead of
  // searching them, a few at a time; helpers open and list the next few subdirectories
  // ahead of it. It waits while the queue is full.
  void list(const std::string& directory) {
    std::exception_ptr error;
    TaskList batch;
    const auto flush = [this, &batch] {
      if (batch.empty()) return;
      std::unique_lock<std::mutex> lock(queueMutex_);
      spaceAvailable_.wait(lock, [this] { return stopping_ || tasks_.size() < window_; });
      if (stopping_) throw ListingStopped{};
      for (auto& task : batch) tasks_.push_back(std::move(task));
      batch.clear();
      lock.unlock();
      workAvailable_.notify_all();
      queueGrew_.notify_one();
    };
    const auto queue = [this, &batch, &flush](TaskList& files) {
      for (auto& task : files) {
        batch.push_back(std::move(task));
        if (batch.size() >= kFilesListedAtOnce) flush();
        ++listingTotals_.filesSeen;
      }
      files.clear();
    };
    try {
      const std::shared_ptr<platform::Directory> start = run_.fileSystem.openDirectory(directory);
      if (start) {
        // A directory that the walk reaches twice (a bind mount, a loop) is walked once.
        std::set<platform::FileIdentity> entered{start->identity()};
        TaskList files = tasksOf(directory, start);
        queue(files);
        if (run_.settings.recurse) {
          descend(start, subdirectoriesToWalk(*start, directory), entered, queue);
        }
      }
      flush();
    } catch (const ListingStopped&) {
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      listingDone_ = true;
      listingError_ = error;
    }
    queueGrew_.notify_one();
  }

  // The subdirectories of one directory, in order; the next few are asked of the helpers
  // (so the descriptors held open for listings ahead stay few at every level).
  template <typename Queue>
  void descend(const std::shared_ptr<platform::Directory>& parent,
               std::vector<SubdirectoryEntry> subdirectories,
               std::set<platform::FileIdentity>& entered, const Queue& queue) {
    std::vector<ListingPointer> listings(subdirectories.size());
    const auto ask = [&](std::size_t i) {
      listings[i] = std::make_shared<Listing>(parent, std::move(subdirectories[i]));
      request(listings[i]);
    };
    const std::size_t ahead = std::min(subdirectories.size(), kDirectoriesListedAhead);
    for (std::size_t i = ahead; i-- > 0;) ask(i);
    for (std::size_t i = 0; i < listings.size(); ++i) {
      if (i + ahead < listings.size()) ask(i + ahead);
      const ListingPointer listing = std::move(listings[i]);
      obtain(*listing);
      if (listing->byHelper &&
          (!listing->handle || listing->filesError || listing->subdirectoriesError)) {
        // What failed ahead (a descriptor short, say) is tried again at the walk's turn, so
        // that only what the walk itself meets decides.
        Listing again(listing->parent, listing->entry);
        fill(again);
        listing->handle = std::move(again.handle);
        listing->files = std::move(again.files);
        listing->subdirectories = std::move(again.subdirectories);
        listing->filesError = again.filesError;
        listing->subdirectoriesError = again.subdirectoriesError;
      }
      if (!listing->handle) continue;
      if (!entered.insert(listing->handle->identity()).second) continue;
      ++listingTotals_.directoriesEntered;
      if (listing->filesError) std::rethrow_exception(listing->filesError);
      queue(listing->files);
      if (listing->subdirectoriesError) std::rethrow_exception(listing->subdirectoriesError);
      if (run_.settings.recurse) {
        descend(listing->handle, std::move(listing->subdirectories), entered, queue);
      }
    }
  }

  void work() {
    Worker worker(run_, encoding_, terminal_);
    TaskList claimed;
    for (;;) {
      claimed.clear();
      {
        std::unique_lock<std::mutex> lock(queueMutex_);
        workAvailable_.wait(lock, [this] { return stopping_ || nextClaim_ < tasks_.size(); });
        if (stopping_) return;
        // A few files at once, fewer when there are few: every worker stays busy.
        const std::size_t waiting = tasks_.size() - nextClaim_;
        const std::size_t share = std::min<std::size_t>(
            kFilesClaimedAtOnce, (waiting + static_cast<std::size_t>(workers_) - 1) /
                                     static_cast<std::size_t>(workers_));
        for (std::size_t i = 0; i < share; ++i) claimed.push_back(tasks_[nextClaim_++]);
      }
      for (const auto& task : claimed) lookAhead(*task, worker);
    }
  }

  // Moves the task on to a stage and wakes the committer when it waits for this task.
  void advance(FileTask& task, int stage) {
    task.stage.store(stage);
    if (awaited_.load() == &task) {
      { std::lock_guard<std::mutex> lock(frontMutex_); }
      committerWake_.notify_one();
    }
  }

  // Hands the recorded lines to the committer; a file that is not the next one waits
  // here once its lines pass the bound, until it is (or is no longer wanted).
  void publish(FileTask& task, RecordedConsole& console) {
    std::unique_lock<std::mutex> lock(frontMutex_);
    if (console.heldBytes() > kHeldLinesBound) {
      ++overflowWaiters_;
      // A committer that waits for a file behind this one would wait for ever.
      committerWake_.notify_one();
      frontMoved_.wait(lock, [&] { return stopping() || task.dropped || task.atFront; });
      --overflowWaiters_;
    }
    if (stopping() || task.dropped) throw LookAheadAbandoned{};
    std::vector<ConsoleCall> calls = console.take();
    std::move(calls.begin(), calls.end(), std::back_inserter(task.calls));
    task.handedOver = true;
    lock.unlock();
    committerWake_.notify_one();
  }

  bool stopping() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return stopping_;
  }

  void lookAhead(FileTask& task, Worker& worker) {
    RecordedConsole& console = worker.console;
    (void)console.take();
    worker.totals = RunTotals{};
    std::exception_ptr error;
    bool opened = false;
    try {
      if (!task.accepted || task.dropped) throw LookAheadAbandoned{};
      OpenedEntry file = openEntry(*task.directory, task.entry);
      task.identity = file.identity;
      if (file.opened.file) task.stateAtOpen = file.opened.state;
      task.byCommitter = file.opened.file && searchedByCommitter(file.opened.state.size);
      opened = true;
      advance(task, FileTask::kOpened);
      if (task.byCommitter) throw LookAheadAbandoned{};
      bool shown = false;  // a flush showed the name: the lines follow as they come
      console.watch([&](ConsoleCall::Kind kind) {
        if (kind == ConsoleCall::Kind::kFlush) shown = true;
        const bool lineDone =
            kind == ConsoleCall::Kind::kEndLine || kind == ConsoleCall::Kind::kFlush;
        if ((shown && lineDone && task.atFront) || console.heldBytes() > kHeldLinesBound) {
          publish(task, console);
        }
      });
      processOpenedFile(*task.directoryPath, *task.directory, task.entry, std::move(file),
                        worker.context);
    } catch (const LookAheadAbandoned&) {
      (void)console.take();
    } catch (...) {
      error = std::current_exception();
    }
    console.watch(nullptr);
    if (!opened) advance(task, FileTask::kOpened);
    // Until kDone the committer reads the calls only once some were handed over, and then
    // under the lock; a file that handed nothing over (most) needs no lock here.
    std::unique_lock<std::mutex> lock(frontMutex_, std::defer_lock);
    if (task.handedOver.load()) lock.lock();
    std::vector<ConsoleCall> calls = console.take();
    if (task.calls.empty()) {
      task.calls = std::move(calls);
    } else {
      std::move(calls.begin(), calls.end(), std::back_inserter(task.calls));
    }
    task.error = error;
    task.hits = worker.totals.totalHits;
    task.final = worker.context.lookAheadFinal;
    if (lock.owns_lock()) lock.unlock();
    advance(task, FileTask::kDone);
  }

  // Waits until the task has reached the stage (or, with lines, until it handed some over).
  // The committer is quicker than the workers: woken for every file, it would sleep again
  // on the next one. So it sleeps until a file some way behind is done too, and then
  // writes the files up to it at once. A worker that holds too many lines and waits for
  // its turn ends that sleep early.
  void await(FileTask& task, int stage, bool orLines) {
    if (task.stage.load() >= stage) return;
    std::unique_lock<std::mutex> lock(frontMutex_);
    const auto frontReady = [&] {
      return task.stage.load() >= stage || (orLines && task.handedOver.load());
    };
    if (later_ != nullptr && later_ != &task) {
      FileTask& later = *later_;
      awaited_.store(&later);
      committerWake_.wait(lock, [&] {
        return (orLines && task.handedOver.load()) || overflowWaiters_.load() > 0 ||
               later.stage.load() >= FileTask::kDone;
      });
    }
    awaited_.store(&task);
    committerWake_.wait(lock, frontReady);
    awaited_.store(nullptr);
  }

  // The calling thread: each file in the walk's order, taken from the queue a few at a time.
  // The committed files leave the queue a few at a time, so the listing thread refills it
  // while the committer goes on.
  void commitAll() {
    std::vector<FileTask*> ready;  // the queue as last seen; its tasks live while queued
    TaskList finished;             // freed outside the queue's lock
    std::size_t committed = 0;
    const std::size_t batch = static_cast<std::size_t>(workers_) * kFilesCommittedPerWorker;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(queueMutex_);
        if (committed > 0) {
          const auto end = tasks_.begin() + static_cast<std::ptrdiff_t>(committed);
          std::move(tasks_.begin(), end, std::back_inserter(finished));
          tasks_.erase(tasks_.begin(), end);
          nextClaim_ = nextClaim_ > committed ? nextClaim_ - committed : 0;
          committed = 0;
          spaceAvailable_.notify_one();
        }
        queueGrew_.wait(lock, [this] { return !tasks_.empty() || listingDone_; });
        if (tasks_.empty()) {
          // A listing that failed ends the run where the one-thread walk would have.
          if (listingError_) std::rethrow_exception(listingError_);
          return;
        }
        ready.clear();
        for (const auto& task : tasks_) ready.push_back(task.get());
      }
      finished.clear();
      const std::size_t end = std::min(ready.size(), kFilesListedAtOnce);
      for (; committed < end; ++committed) {
        later_ = ready[std::min(ready.size() - 1, committed + batch)];
        commit(*ready[committed]);
      }
      later_ = nullptr;
    }
  }

  void drop(FileTask& task) {
    task.dropped = true;
    if (overflowWaiters_.load() > 0) {
      { std::lock_guard<std::mutex> lock(frontMutex_); }
      frontMoved_.notify_all();
    }
  }

  void bringToFront(FileTask& task) {
    task.atFront = true;
    if (overflowWaiters_.load() > 0) {
      { std::lock_guard<std::mutex> lock(frontMutex_); }
      frontMoved_.notify_all();
    }
  }

  void commit(FileTask& task) {
    if (!task.accepted) {
      task.dropped = true;
      return;
    }
    ++run_.totals.filesAccepted;
    if (run_.settings.newGiven) {
      commitWrite(task);
    } else {
      commitSearch(task);
    }
  }

  // A big file of a search-only run is searched by the committer at its turn, with the
  // run's threads: a worker would search it with one.
  bool searchedByCommitter(int64_t size) const {
    return !run_.settings.newGiven && run_.searchThreads > 1 && size >= kThreadedSearchFrom;
  }

  // A search-only run: the worker's lines are the file's lines, written as they come.
  void commitSearch(FileTask& task) {
    await(task, FileTask::kOpened, false);
    if (task.byCommitter) {
      await(task, FileTask::kDone, false);  // the worker has let go of it
      bringToFront(task);
      OpenedEntry file = openEntry(*task.directory, task.entry);
      if (file.identity && !run_.filesHandled.insert(*file.identity).second) return;
      processOpenedFile(*task.directoryPath, *task.directory, task.entry, std::move(file), run_);
      return;
    }
    if (task.identity && !run_.filesHandled.insert(*task.identity).second) {
      drop(task);
      return;
    }
    bringToFront(task);
    for (;;) {
      std::vector<ConsoleCall> calls;
      await(task, FileTask::kDone, true);
      bool done = task.stage.load() >= FileTask::kDone;
      if (done) {
        calls.swap(task.calls);
      } else {
        std::lock_guard<std::mutex> lock(frontMutex_);
        calls.swap(task.calls);
        done = task.stage.load() >= FileTask::kDone;
      }
      replay(calls, run_.console);
      if (done) break;
    }
    if (task.error) std::rethrow_exception(task.error);
    run_.totals.totalHits = addHits(run_.totals.totalHits, static_cast<int32_t>(task.hits));
  }

  // A write run: the worker's result stands only for a file it found no hit in and that
  // its name still stands for, unchanged; any other file the committer handles itself,
  // after every earlier file's copy or patch.
  void commitWrite(FileTask& task) {
    bringToFront(task);
    await(task, FileTask::kDone, false);
    bool stands = task.final && !task.error && task.stateAtOpen.has_value();
    if (stands) {
      const std::optional<platform::FileState> now = task.directory->stateOf(task.entry.name);
      stands = now && platform::unchangedSince(*now, *task.stateAtOpen);
    }
    if (stands) {
      if (task.identity && !run_.filesHandled.insert(*task.identity).second) return;
      replay(task.calls, run_.console);
      run_.totals.totalHits = addHits(run_.totals.totalHits, static_cast<int32_t>(task.hits));
      return;
    }
    OpenedEntry file = openEntry(*task.directory, task.entry);
    if (file.identity && !run_.filesHandled.insert(*file.identity).second) return;
    processOpenedFile(*task.directoryPath, *task.directory, task.entry, std::move(file), run_);
  }

  RunContext& run_;
  const int32_t workers_;
  const std::size_t window_;
  const int32_t listingHelpers_;
  // What the real console says of itself, asked once, before the threads start.
  const platform::TerminalEncoding encoding_;
  const bool terminal_;
  RunTotals listingTotals_;  ///< the listing thread's own

  // The queue: the lister adds at the back, workers claim in order, the committer removes
  // from the front.
  std::mutex queueMutex_;
  std::condition_variable workAvailable_;
  std::condition_variable spaceAvailable_;
  std::condition_variable queueGrew_;
  std::deque<std::shared_ptr<FileTask>> tasks_;  ///< listed, not yet committed, in order
  std::size_t nextClaim_ = 0;                    ///< the first task no worker took yet
  bool listingDone_ = false;
  std::exception_ptr listingError_;
  bool stopping_ = false;

  // Between the workers and the committer.
  std::mutex frontMutex_;
  std::condition_variable committerWake_;
  std::condition_variable frontMoved_;
  std::atomic<FileTask*> awaited_{nullptr};  ///< the task the committer sleeps on
  FileTask* later_ = nullptr;  ///< the committer's: a task behind the front to wake for
  std::atomic<int> overflowWaiters_{0};

  // Between the listing thread and its helpers.
  std::string mask_;
  std::mutex listingMutex_;
  std::condition_variable listingRequested_;
  std::condition_variable listingFilled_;
  std::vector<ListingPointer> requests_;  ///< the latest last
  bool listingStop_ = false;

  std::thread lister_;
  std::vector<std::thread> helpers_;
  std::vector<std::thread> threads_;
};

}  // namespace

bool walksWithWorkers(const Settings& settings, int32_t threads) {
  // The walk adds a listing thread and a committer to its workers: on two processors the
  // four of them took 1.07x the one-thread walk's time, on four processors three threads
  // took 0.65x.
  if (threads < kFewestThreadsToWalkWith) return false;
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
