// The front of an output that many threads produce out of order and that must be written in
// one order: the pre-order walk of a tree of nodes. Whichever thread completes a piece of
// work calls advance(); the first of them to come moves the front as far as the visitor lets
// it, the others only leave a request, which makes it go round once more. No thread ever
// waits for the front, and a node is freed as soon as the front has passed it.
//
// Threads: any thread may call advance(); the visitor's calls run on one thread at a time
// (whichever holds the front), each seeing everything the previous holder did.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

namespace qorvit {

class FrontNode {
 public:
  virtual ~FrontNode() = default;
  /// The node's children in output order. Whoever makes them does so before the visitor
  /// lets the front into the node; from then on only the front touches them.
  std::vector<std::unique_ptr<FrontNode>> children;
};

class OrderedFront {
 public:
  enum class Visit {
    kLater,  ///< not ready: the front stops here until the next advance()
    kEnter,  ///< written: on to the node's children
    kPass,   ///< on to its children, each visited as passing (nothing of them is written)
  };

  class Visitor {
   public:
    virtual ~Visitor() = default;
    /// The front has reached node (again, after kLater). passing: the node lies in a
    /// passed subtree.
    virtual Visit visit(FrontNode& node, bool passing) = 0;
    /// The front leaves node, its children behind it; the node is freed next.
    virtual void leave(FrontNode& node, bool passing) = 0;
    /// The visitor raised error: the front moves no more.
    virtual void stopped(std::exception_ptr error) = 0;
  };

  /// root stays the caller's; every node below it is freed once the front has left it.
  OrderedFront(FrontNode& root, Visitor& visitor);
  OrderedFront(const OrderedFront&) = delete;
  OrderedFront& operator=(const OrderedFront&) = delete;

  /// Moves the front as far as it goes, here or on the thread that holds it.
  void advance();
  /// Takes the front when nobody holds it: the caller may then act as the visitor would,
  /// and must call release(). False when another thread holds it.
  bool tryHold();
  /// Moves the front as far as it goes and lets go of it.
  void release();

  /// True once the front has left the root (read it after every thread is done).
  bool finished() const { return frames_.empty(); }

 private:
  struct Frame {
    FrontNode* node;
    std::size_t next = 0;  ///< the child to enter next
    bool entered = false;  ///< the visitor let the front in
    bool passing = false;
  };
  void move();
  void runHeld(unsigned seen);

  Visitor& visitor_;
  std::atomic<unsigned> requests_{0};
  std::vector<Frame> frames_;  ///< only the holder touches it
  bool stopped_ = false;
};

}  // namespace qorvit
