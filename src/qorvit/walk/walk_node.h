// The nodes of the walk with workers: one per path of the run, per directory and per chunk
// of a big directory's files, in the walk's order. Each is a task for a worker (list the
// directory, search the files) and a place in the output, which the front writes in the
// pre-order of the node tree once the node's work is done.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_system.h"
#include "qorvit/parallel/console_tape.h"
#include "qorvit/parallel/ordered_front.h"
#include "qorvit/parallel/task_stack.h"
#include "qorvit/records/settings.h"

namespace qorvit {

class WalkNodeRunner;

/// One listed file of a node, as its worker left it for the front.
struct FileSlot {
  explicit FileSlot(platform::DirEntry entry) : entry(std::move(entry)) {}

  /// What the front does with the file at its turn.
  enum class Outcome : uint8_t {
    kPassed,    ///< nothing: its directory fails the path filters, or the walk stopped
    kRecorded,  ///< the worker's calls and hits stand (after the front's checks)
    kAtTurn,    ///< the front handles the file itself, as the one-thread walk does
  };

  platform::DirEntry entry;
  Outcome outcome = Outcome::kPassed;
  int8_t stands = -1;  ///< a write run's result still stands at its turn: 1, 0, -1 unknown
  RunTotals totals;    ///< what the worker's report of the file counted
  std::optional<platform::FileIdentity> identity;  ///< of the file the worker read
  platform::FileState stateAtOpen;
  ConsoleTape::Mark
      end;  ///< where its calls end on the node's tape (they begin where the last's end)
};

struct WalkNode final : FrontNode, StackTask {
  enum class Kind : uint8_t {
    kRun,        ///< the root: the paths of the run
    kPath,       ///< one path of the run; its one child is its start directory
    kDirectory,  ///< a directory, with its first files
    kChunk,      ///< more files of a directory (its parent)
  };

  WalkNode(WalkNodeRunner& runner, Kind kind, WalkNode* parent)
      : runner(runner), kind(kind), parent(parent) {}
  void run() override;

  WalkNodeRunner& runner;
  const Kind kind;
  /// kDirectory: the directory it was found in (none for a start directory); kChunk: its
  /// directory.
  WalkNode* const parent;
  std::size_t pathIndex = 0;  ///< kPath, and a start directory: which path of the run

  // kDirectory, written by its task before listed.
  std::string name;                             ///< in its parent; empty for a start directory
  std::string path;                             ///< as shown, ending in a separator
  std::unique_ptr<platform::Directory> handle;  ///< none when it could not be opened
  bool accepted = false;                        ///< passes the path filters
  std::exception_ptr openError;                 ///< the open of a start directory raised
  std::exception_ptr filesError;                ///< listing its files raised
  std::exception_ptr subdirectoriesError;       ///< listing its subdirectories raised
  std::atomic<bool> listed{false};
  std::exception_ptr failure;  ///< the task itself failed (its memory): raised at its turn

  // kDirectory and kChunk: the files, searched in order by one worker.
  std::vector<FileSlot> files;
  ConsoleTape tape;
  std::atomic<std::size_t> filesDone{0};
  /// The task's last touch of the node: from here on it belongs to the front.
  std::atomic<bool> finished{false};
  /// Set by the front: nothing of this node is wanted (its directory was entered before).
  std::atomic<bool> abandoned{false};
  std::size_t heldBytes = 0;  ///< what this node adds to the walk's held memory

  // The front's own.
  bool checked = false;     ///< a directory's identity has been looked at
  bool passed = false;      ///< a directory entered before: its subtree is passed
  bool pushed = false;      ///< kPath: its start directory's task is on the stack
  std::size_t emitted = 0;  ///< files written so far
};

/// What runs a node's task: the walk.
class WalkNodeRunner {
 public:
  virtual ~WalkNodeRunner() = default;
  virtual void runNode(WalkNode& node) = 0;
};

inline void WalkNode::run() { runner.runNode(*this); }

}  // namespace qorvit
