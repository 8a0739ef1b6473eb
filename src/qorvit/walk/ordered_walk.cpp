#include "qorvit/walk/ordered_walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/temporary_name.h"
#include "platform/threads.h"
#include "qorvit/file/process_file.h"
#include "qorvit/walk/accept.h"
#include "qorvit/walk/walk.h"
#include "qorvit/walk/walk_node.h"

namespace qorvit {

namespace {

/// Files of one node: a big directory is spread over all workers in chunks of this many.
constexpr std::size_t kFilesPerNode = 64;
/// Names and recorded lines that may wait for the front before the workers take only the
/// task it waits for.
constexpr std::size_t kHeldBytesBound = std::size_t{16} << 20;
/// Directories held open ahead of the front, at most: beyond, no directory but the one the
/// front waits for is opened (the front's own chain is never held back). A share of the open
/// files the process may have, the rest left to the files searched, copies and the threads
/// that search one file.
constexpr std::size_t kMostOpenDirectories = 16384;
constexpr std::size_t kFewestOpenDirectories = 64;
/// Lines of one file that a worker records; a file that writes more is handled at its turn,
/// its lines going straight to the console. Once a node's recorded lines pass the same, its
/// further files are left to the front too: no node holds much more.
constexpr std::size_t kFileLinesBound = std::size_t{1} << 20;

/// The heap each thread holds before it starts: what its nodes and lines take at most, most
/// of the time.
constexpr std::size_t kThreadHeap = std::size_t{4} << 20;

// One worker's own reader, probe and console: nothing of one file carries into another.
struct Worker {
  Worker(RunContext& run, platform::TerminalEncoding encoding, bool terminal, std::size_t index)
      : index(index),
        file(kWindowSize, run.fileSystem),
        exe(run.fileSystem),
        console(encoding, terminal, kFileLinesBound),
        context{run.settings, run.patterns, totals, file, console, run.fileSystem, exe, {}, {}} {
    context.lookAhead = true;
  }
  std::size_t index;  ///< its slot among the files held ahead
  RunTotals totals;
  tfile::Tfile file;
  exe::ExeAnalysis exe;
  TapeConsole console;
  RunContext context;
};

thread_local Worker* currentWorker = nullptr;

// A worker's hold on the file it looks at, in a run that writes over files: taken before
// the open, named after it, let go once nothing of the file is open any more.
class HeldAhead {
 public:
  HeldAhead(FilesHeld* held, Worker& worker)
      : held_(held), worker_(worker), taken_(held == nullptr || held->take(worker.index)) {}
  ~HeldAhead() {
    if (held_ == nullptr || !taken_) return;
    closeFilesOf(worker_.context);  // a file that failed may have left its reader open
    held_->letGo(worker_.index);
  }
  HeldAhead(const HeldAhead&) = delete;
  HeldAhead& operator=(const HeldAhead&) = delete;

  bool taken() const { return taken_; }
  void name(const platform::FileIdentity& file) const {
    if (held_ != nullptr) held_->name(worker_.index, file);
  }

 private:
  FilesHeld* const held_;
  Worker& worker_;
  const bool taken_;
};

// While the walk lasts, the run's writes over files wait for the workers' holds.
class WritesWaitForHolds {
 public:
  WritesWaitForHolds(RunContext& run, FilesHeld* held) : run_(run) { run_.filesHeldAhead = held; }
  ~WritesWaitForHolds() { run_.filesHeldAhead = nullptr; }
  WritesWaitForHolds(const WritesWaitForHolds&) = delete;
  WritesWaitForHolds& operator=(const WritesWaitForHolds&) = delete;

 private:
  RunContext& run_;
};

std::size_t bytesOf(const std::vector<FileSlot>& files) {
  std::size_t bytes = files.capacity() * sizeof(FileSlot);
  for (const FileSlot& slot : files) bytes += slot.entry.name.capacity();
  return bytes;
}

class ParallelWalk final : public WalkNodeRunner, public OrderedFront::Visitor {
 public:
  ParallelWalk(const std::vector<WalkedPath>& paths, int32_t threads, RunContext& run,
               const PathBoundary& boundary)
      : paths_(paths),
        threads_(threads),
        run_(run),
        boundary_(boundary),
        encoding_(run.console.encoding()),
        terminal_(run.console.outputIsTerminal()),
        stack_([this](const StackTask& task) { return mayRunAhead(task); }),
        root_(*this, WalkNode::Kind::kRun, nullptr),
        front_(root_, *this) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      auto path = std::make_unique<WalkNode>(*this, WalkNode::Kind::kPath, nullptr);
      path->pathIndex = i;
      if (paths[i].walked) {
        auto start = std::make_unique<WalkNode>(*this, WalkNode::Kind::kDirectory, nullptr);
        start->pathIndex = i;
        start->path = paths[i].directory;
        path->children.push_back(std::move(start));
      }
      root_.children.push_back(std::move(path));
    }
  }
  ParallelWalk(const ParallelWalk&) = delete;
  ParallelWalk& operator=(const ParallelWalk&) = delete;

  void walk() {
    // The descriptor table grows here, once, and not under the threads' opens.
    const std::size_t others = static_cast<std::size_t>(threads_) * 16 + 64;
    openDirectoriesBound_ = std::clamp(
        platform::openFilesAllowed() / 2 - std::min(others, platform::openFilesAllowed() / 2),
        kFewestOpenDirectories, kMostOpenDirectories);
    platform::reserveDescriptors(openDirectoriesBound_ + others);
    // A search lists every path at once; a write run lists each once the one before has
    // ended (the front pushes it then).
    std::vector<StackTask*> starts;
    for (auto& child : root_.children) {
      auto& path = static_cast<WalkNode&>(*child);
      if (path.children.empty()) continue;
      if (run_.settings.newGiven && !starts.empty()) break;
      path.pushed = true;
      starts.push_back(static_cast<WalkNode*>(path.children.front().get()));
    }
    // Every worker's own reader and probe are made here, where a failure ends the run
    // before it began.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int32_t i = 0; i < threads_; ++i) {
      workers.push_back(
          std::make_unique<Worker>(run_, encoding_, terminal_, static_cast<std::size_t>(i)));
    }
    // A run that writes over files waits, before each such write, until no worker holds
    // that file; a search pays nothing for it.
    if (run_.settings.newGiven && !run_.settings.dryRun) {
      filesHeld_ = std::make_unique<FilesHeld>(workers.size());
    }
    const WritesWaitForHolds writesWait(run_, filesHeld_.get());
    // The workers hold the interrupts back: they come to this thread, which alone makes and
    // names copies.
    mainThread_ = std::this_thread::get_id();
    // Until the front has left the last path, the workers stay (it may push more).
    stack_.holdOpen();
    stack_.push(starts);
    front_.advance();

    std::vector<std::thread> threads;
    workersLeft_ = threads_ - 1;
    try {
      for (int32_t i = 1; i < threads_; ++i) {
        Worker& worker = *workers[static_cast<std::size_t>(i)];
        threads.push_back(platform::startWorkerThread([this, &worker] {
          work(worker);
          workerEnded();
        }));
      }
    } catch (const std::system_error&) {
      // No more threads to be had: those there are do the work.
      workersLeft_ -= threads_ - 1 - static_cast<int32_t>(threads.size());
    }
    if (run_.settings.newGiven && !threads.empty()) {
      serveFront();
    } else {
      work(*workers.front());
    }
    for (std::thread& thread : threads) thread.join();
    if (error_) std::rethrow_exception(error_);
    if (!front_.finished()) throw std::logic_error("the walk ended before its output");
  }

  void runNode(WalkNode& node) override {
    try {
      if (node.kind == WalkNode::Kind::kDirectory) {
        runDirectory(node);
      } else if (node.kind == WalkNode::Kind::kChunk) {
        if (wanted(node)) searchFiles(node, *node.parent);
        finish(node);
      }
    } catch (...) {
      // Only the walk's own memory can fail here: the run ends at this node's turn.
      node.failure = std::current_exception();
      node.filesDone.store(node.files.size());
      node.listed.store(true, std::memory_order_release);
      finish(node);
    }
  }

  OrderedFront::Visit visit(FrontNode& frontNode, bool passing) override {
    auto& node = static_cast<WalkNode&>(frontNode);
    switch (node.kind) {
      case WalkNode::Kind::kRun:
        return OrderedFront::Visit::kEnter;
      case WalkNode::Kind::kPath:
        if (!node.pushed && !node.children.empty()) {
          node.pushed = true;
          stack_.push(static_cast<WalkNode*>(node.children.front().get()));
        }
        if (boundary_) boundary_(node.pathIndex, true);
        return OrderedFront::Visit::kEnter;
      case WalkNode::Kind::kDirectory:
      case WalkNode::Kind::kChunk:
        break;
    }
    if (passing || node.passed) return pass(node);
    if (node.finished.load(std::memory_order_acquire) && node.failure) {
      std::rethrow_exception(node.failure);
    }
    if (node.kind == WalkNode::Kind::kDirectory && !node.checked) {
      // Its identity is read only now that it is listed: before, it has none.
      if (!node.listed.load(std::memory_order_acquire)) return waitFor(node);
      if (failedAhead(node) && !node.finished.load(std::memory_order_acquire)) {
        return waitFor(node);
      }
      if (!enterDirectory(node)) return pass(node);
    }
    return writeFiles(node);
  }

  void leave(FrontNode& frontNode, bool) override {
    auto& node = static_cast<WalkNode&>(frontNode);
    if (node.kind == WalkNode::Kind::kPath && boundary_) boundary_(node.pathIndex, false);
    if (node.kind == WalkNode::Kind::kRun) stack_.letClose();
    held_ -= node.heldBytes;
    if (node.handle) {
      node.handle.reset();
      --openDirectories_;
    }
    stack_.reconsider();
  }

  void stopped(std::exception_ptr error) override {
    error_ = error;
    stopping_ = true;
    stack_.stop();
  }

 private:
  void work(Worker& worker) {
    platform::reserveThreadHeap(kThreadHeap);
    currentWorker = &worker;
    stack_.work();
    currentWorker = nullptr;
  }

  void workerEnded() {
    if (--workersLeft_ > 0) return;
    { std::lock_guard<std::mutex> lock(mainMutex_); }
    mainWake_.notify_one();
  }

  // A write run's calling thread: it takes the front whenever a file's turn has come that
  // may be written, and once the workers are done, to the end.
  void serveFront() {
    std::unique_lock<std::mutex> lock(mainMutex_);
    for (;;) {
      mainWake_.wait(lock, [this] { return needsMain_.load() || workersLeft_.load() == 0; });
      const bool workersDone = workersLeft_.load() == 0;
      lock.unlock();
      while (needsMain_.exchange(false)) front_.advance();
      if (workersDone) {
        front_.advance();
        return;
      }
      lock.lock();
    }
  }

  bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }

  void needMain() {
    needsMain_ = true;
    { std::lock_guard<std::mutex> lock(mainMutex_); }
    mainWake_.notify_one();
  }

  // True for a file of a write run that its turn may copy or patch.
  bool writesAtItsTurn(WalkNode& directory, FileSlot& slot) {
    if (!run_.settings.newGiven || slot.outcome == FileSlot::Outcome::kPassed) return false;
    return slot.outcome == FileSlot::Outcome::kAtTurn || !standsNow(directory, slot);
  }

  // A worker's result of a write run stands while the name still stands for the file the
  // worker read: a copy or patch of the run may have changed that since.
  bool standsNow(WalkNode& directory, FileSlot& slot) {
    if (slot.stands < 0) {
      const std::optional<platform::FileState> now = directory.handle->stateOf(slot.entry.name);
      slot.stands = now && platform::unchangedSince(*now, slot.stateAtOpen) ? 1 : 0;
    }
    return slot.stands == 1;
  }

  bool mayRunAhead(const StackTask& task) const {
    if (held_.load() >= kHeldBytesBound) return false;
    return static_cast<const WalkNode&>(task).kind != WalkNode::Kind::kDirectory ||
           openDirectories_.load() < openDirectoriesBound_;
  }

  void account(WalkNode& node, std::size_t bytes) {
    node.heldBytes += bytes;
    held_ += bytes;
  }

  // False for a node whose work nobody wants any more.
  bool wanted(WalkNode& node) {
    if (stopping_.load() || node.abandoned.load()) return false;
    if (node.parent != nullptr && node.parent->abandoned.load()) {
      node.abandoned = true;  // and so for its own children
      return false;
    }
    return true;
  }

  void runDirectory(WalkNode& directory) {
    const bool wantedNow = wanted(directory);
    if (wantedNow) list(directory, false);
    directory.listed.store(true, std::memory_order_release);
    front_.advance();
    if (wantedNow) searchFiles(directory, directory);
    finish(directory);
  }

  // The node's last touch by its task; from here on it is the front's.
  void finish(WalkNode& node) {
    account(node, node.tape.heldBytes());
    node.finished.store(true, std::memory_order_release);
    front_.advance();
  }

  // Opens and lists a directory as the one-thread walk does when it enters it, and makes
  // and pushes the tasks of its chunks and subdirectories. Ahead of the front (atTurn
  // false) a listing that fails in part keeps nothing: the front lists it again.
  void list(WalkNode& directory, bool atTurn) {
    try {
      if (directory.parent == nullptr) {
        directory.handle = run_.fileSystem.openDirectory(directory.path);
      } else {
        directory.handle = openToWalk(*directory.parent->handle, directory.name);
      }
    } catch (...) {
      directory.openError = std::current_exception();
    }
    if (!directory.handle) return;
    ++openDirectories_;
    // A directory that is one of its own ancestors (a bind mount, a loop) is passed at its
    // turn, for the front entered that ancestor: listed ahead, it would be walked again and
    // again, as deep as the open directories allow.
    if (isOwnAncestor(directory)) return;
    directory.accepted = passesPathFilters(directory.path, run_.settings);
    std::vector<platform::DirEntry> entries;
    std::vector<SubdirectoryEntry> subdirectories;
    try {
      entries = directory.handle->list(paths_[directory.pathIndex].mask, kFileSearchAttributes);
    } catch (...) {
      directory.filesError = std::current_exception();
    }
    if (!directory.filesError && run_.settings.recurse) {
      try {
        subdirectories = subdirectoriesToWalk(*directory.handle, directory.path);
      } catch (...) {
        directory.subdirectoriesError = std::current_exception();
        if (!atTurn) return;
      }
    }

    std::vector<StackTask*> tasks;
    const std::size_t own = std::min(entries.size(), kFilesPerNode);
    directory.files.reserve(own);
    for (std::size_t i = 0; i < own; ++i) directory.files.emplace_back(std::move(entries[i]));
    account(directory, bytesOf(directory.files));
    for (std::size_t first = own; first < entries.size(); first += kFilesPerNode) {
      auto chunk = std::make_unique<WalkNode>(*this, WalkNode::Kind::kChunk, &directory);
      const std::size_t end = std::min(entries.size(), first + kFilesPerNode);
      chunk->files.reserve(end - first);
      for (std::size_t i = first; i < end; ++i) chunk->files.emplace_back(std::move(entries[i]));
      account(*chunk, bytesOf(chunk->files));
      tasks.push_back(chunk.get());
      directory.children.push_back(std::move(chunk));
    }
    for (SubdirectoryEntry& entry : subdirectories) {
      auto subdirectory = std::make_unique<WalkNode>(*this, WalkNode::Kind::kDirectory, &directory);
      subdirectory->pathIndex = directory.pathIndex;
      subdirectory->name = std::move(entry.name);
      subdirectory->path = std::move(entry.path);
      tasks.push_back(subdirectory.get());
      directory.children.push_back(std::move(subdirectory));
    }
    stack_.push(tasks);
  }

  static bool isOwnAncestor(const WalkNode& directory) {
    const platform::FileIdentity identity = directory.handle->identity();
    for (const WalkNode* above = directory.parent; above != nullptr; above = above->parent) {
      if (above->handle && above->handle->identity() == identity) return true;
    }
    return false;
  }

  // The files of a node in order, each looked at ahead of the front; the file that the front
  // waits for is handled by the front, here and now when this thread can take it.
  void searchFiles(WalkNode& node, WalkNode& directory) {
    Worker& worker = *currentWorker;
    const std::size_t count = node.files.size();
    for (std::size_t i = 0; i < count; ++i) {
      FileSlot& slot = node.files[i];
      if (stopping_.load() || node.abandoned.load() || directory.abandoned.load()) {
        node.filesDone.store(count);
        return;
      }
      if (!directory.accepted) {
        slot.outcome = FileSlot::Outcome::kPassed;
      } else if (node.tape.heldBytes() >= kFileLinesBound ||
                 platform::isTemporaryName(slot.entry.name)) {
        // Lines enough held, or a stale temporary copy, never data: the front's.
        slot.outcome = FileSlot::Outcome::kAtTurn;
      } else if (!run_.settings.newGiven && frontSlot_.load() == &slot && front_.tryHold()) {
        slot.outcome = FileSlot::Outcome::kAtTurn;
        slot.end = node.tape.end();
        node.filesDone.store(i + 1);
        front_.release();
        continue;
      } else {
        lookAhead(node, directory, slot, worker);
      }
      slot.end = node.tape.end();
      node.filesDone.store(i + 1);
      // The front may have come to this file meanwhile and be waiting for it.
      if (frontSlot_.load() == &slot) front_.advance();
    }
  }

  // Searches the file ahead of the front, writing nothing; what the result must not stand
  // for (a hit or a change in a write run, a file that cannot be read or that fails, a big
  // file, too many lines) is left to the front.
  void lookAhead(WalkNode& node, WalkNode& directory, FileSlot& slot, Worker& worker) {
    slot.outcome = FileSlot::Outcome::kAtTurn;
    // While the front writes over a file, no worker opens one: it might be that file.
    const HeldAhead held(filesHeld_.get(), worker);
    if (!held.taken()) return;
    OpenedEntry file = openEntry(*directory.handle, slot.entry);
    slot.identity = file.identity;
    if (!file.opened.file) return;
    held.name(file.opened.state.identity);
    slot.stateAtOpen = file.opened.state;
    // A big file of a search-only run is searched at its turn with the run's threads: a
    // worker would search it with one.
    if (run_.threads.searchedByCommitter(file.opened.state.size)) return;
    const ConsoleTape::Mark start = node.tape.end();
    worker.console.recordOn(node.tape);
    worker.totals = RunTotals{};
    try {
      processOpenedFile(directory.path, *directory.handle, slot.entry, std::move(file),
                        worker.context);
      if (!run_.settings.newGiven || worker.context.lookAheadFinal) {
        slot.outcome = FileSlot::Outcome::kRecorded;
        slot.totals = worker.totals;
        return;
      }
    } catch (...) {
      // Too many lines, or a failure: the front meets it itself, at its turn.
    }
    node.tape.cutBack(start);
  }

  OrderedFront::Visit waitFor(WalkNode& node) {
    stack_.setUrgent(&node);
    return OrderedFront::Visit::kLater;
  }

  // A directory entered before: nothing of it or below it is written, but its nodes are
  // waited for, so that each is freed once its task is done with it.
  OrderedFront::Visit pass(WalkNode& node) {
    node.abandoned = true;
    if (!node.finished.load(std::memory_order_acquire)) return waitFor(node);
    return OrderedFront::Visit::kPass;
  }

  static bool failedAhead(const WalkNode& directory) {
    return !directory.handle || directory.filesError || directory.subdirectoriesError;
  }

  // The checks of a listed directory at its turn. False when it is not entered.
  bool enterDirectory(WalkNode& directory) {
    // What failed ahead (a descriptor short, say) is tried again at the walk's turn, so
    // that only what the walk itself meets decides.
    if (failedAhead(directory)) listAgain(directory);
    directory.checked = true;
    if (directory.openError) std::rethrow_exception(directory.openError);
    if (!directory.handle) {
      directory.passed = true;  // never opened: nothing in it, nothing below it
      return false;
    }
    const platform::FileIdentity identity = directory.handle->identity();
    if (directory.parent == nullptr) {
      // Per path: a second path of the run, with its own mask, walks the same directories
      // again (its files are then passed over by identity where the first walk handled them).
      entered_.clear();
      entered_.insert(identity);
    } else if (!entered_.insert(identity).second) {
      directory.passed = true;  // reached twice (a bind mount, a loop): walked once
      return false;
    } else {
      ++run_.totals.directoriesEntered;
    }
    if (directory.filesError) std::rethrow_exception(directory.filesError);
    return true;
  }

  void listAgain(WalkNode& directory) {
    if (directory.handle) {
      directory.handle.reset();
      --openDirectories_;
    }
    directory.openError = nullptr;
    directory.filesError = nullptr;
    directory.subdirectoriesError = nullptr;
    held_ -= directory.heldBytes;
    directory.heldBytes = 0;
    directory.files.clear();
    directory.children.clear();
    list(directory, true);
    // Its own files are the front's, at their turn; no worker looks at them.
    for (FileSlot& slot : directory.files) {
      slot.outcome = directory.accepted ? FileSlot::Outcome::kAtTurn : FileSlot::Outcome::kPassed;
    }
    directory.filesDone.store(directory.files.size());
  }

  OrderedFront::Visit writeFiles(WalkNode& node) {
    // A chunk's files are its directory's, its parent.
    WalkNode& directory =
        node.kind == WalkNode::Kind::kChunk && node.parent != nullptr ? *node.parent : node;
    while (node.emitted < node.files.size()) {
      if (node.filesDone.load() <= node.emitted) {
        // The worker of this node meets this mark after its file, or takes the file itself.
        frontSlot_.store(&node.files[node.emitted]);
        if (node.filesDone.load() <= node.emitted) return waitFor(node);
      }
      if (frontSlot_.load(std::memory_order_relaxed) != nullptr) frontSlot_.store(nullptr);
      // A copy or patch is made on the calling thread only (see serveFront).
      if (!onMainThread() && writesAtItsTurn(directory, node.files[node.emitted])) {
        needMain();
        return OrderedFront::Visit::kLater;
      }
      const std::size_t index = node.emitted++;
      const ConsoleTape::Mark start = index == 0 ? ConsoleTape::Mark{} : node.files[index - 1].end;
      commit(directory, node, node.files[index], start);
    }
    if (!node.finished.load(std::memory_order_acquire)) return waitFor(node);
    if (node.subdirectoriesError) std::rethrow_exception(node.subdirectoriesError);
    return OrderedFront::Visit::kEnter;
  }

  // One file at its turn, as processAccepted would handle it now.
  void commit(WalkNode& directory, WalkNode& node, FileSlot& slot, const ConsoleTape::Mark& start) {
    switch (slot.outcome) {
      case FileSlot::Outcome::kPassed:
        break;
      case FileSlot::Outcome::kAtTurn:
        processAccepted(directory.path, *directory.handle, slot.entry, run_);
        break;
      case FileSlot::Outcome::kRecorded:
        commitRecorded(directory, node, slot, start);
        break;
    }
    ++run_.totals.filesSeen;
  }

  void commitRecorded(WalkNode& directory, WalkNode& node, FileSlot& slot,
                      const ConsoleTape::Mark& start) {
    if (!accept(directory.path, *directory.handle, slot.entry, run_)) return;
    if (run_.settings.newGiven) {
      // A copy or patch of the run may have changed what the name stands for since the
      // worker read it: then the file is handled as it is now.
      if (!standsNow(directory, slot)) {
        OpenedEntry file = openEntry(*directory.handle, slot.entry);
        if (!acceptOpened(file, run_)) return;
        processOpenedFile(directory.path, *directory.handle, slot.entry, std::move(file), run_);
        return;
      }
    }
    if (!acceptOpened(slot.identity, run_)) return;
    node.tape.replay(start, slot.end, run_.console);
    addFileTotals(run_.totals, slot.totals);
  }

  const std::vector<WalkedPath>& paths_;
  const int32_t threads_;
  RunContext& run_;
  const PathBoundary& boundary_;
  // What the real console says of itself, asked once, before the threads start.
  const platform::TerminalEncoding encoding_;
  const bool terminal_;

  TaskStack stack_;
  WalkNode root_;
  OrderedFront front_;
  // Each on a cache line of its own: workers read them for every file and write them for
  // every node.
  alignas(64) std::atomic<std::size_t> held_{0};
  alignas(64) std::atomic<std::size_t> openDirectories_{0};
  std::size_t openDirectoriesBound_ = kFewestOpenDirectories;
  alignas(64) std::atomic<bool> stopping_{false};

  /// The file the front waits for, when it waits for one.
  alignas(64) std::atomic<const FileSlot*> frontSlot_{nullptr};

  // A write run's calling thread and the workers.
  std::thread::id mainThread_;
  std::atomic<int32_t> workersLeft_{0};
  std::atomic<bool> needsMain_{false};
  std::mutex mainMutex_;
  std::condition_variable mainWake_;

  // In a run that writes over files: the files the workers hold open, one slot each.
  std::unique_ptr<FilesHeld> filesHeld_;

  // The front's own.
  std::set<platform::FileIdentity> entered_;
  std::exception_ptr error_;
};

}  // namespace

void walkWithWorkers(const std::vector<WalkedPath>& paths, int32_t threads, RunContext& run,
                     const PathBoundary& boundary) {
  ParallelWalk walk(paths, threads, run, boundary);
  walk.walk();
}

void walkWithWorkers(const std::string& directory, const std::string& mask, int32_t threads,
                     RunContext& run) {
  walkWithWorkers({WalkedPath{directory, mask, true}}, threads, run, {});
}

}  // namespace qorvit
