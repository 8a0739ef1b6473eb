// The front of an ordered output: whatever order threads complete the nodes in, the visitor
// sees them in pre-order, a passed subtree only as passing, and every node is freed once the
// front has left it.
#include "qorvit/parallel/ordered_front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace qorvit {
namespace {

std::atomic<int> alive{0};

struct Node final : FrontNode {
  explicit Node(int id) : id(id) { ++alive; }
  ~Node() override { --alive; }
  const int id;
  std::atomic<bool> ready{false};
};

// A tree of 1 + 4 + 16 + 64 nodes, numbered in pre-order.
int build(Node& parent, int depth, int& next, std::vector<Node*>& all) {
  if (depth == 3) return next;
  for (int i = 0; i < 4; ++i) {
    auto child = std::make_unique<Node>(next++);
    all.push_back(child.get());
    build(*child, depth + 1, next, all);
    parent.children.push_back(std::move(child));
  }
  return next;
}

class Recorder final : public OrderedFront::Visitor {
 public:
  OrderedFront::Visit visit(FrontNode& frontNode, bool passing) override {
    auto& node = static_cast<Node&>(frontNode);
    if (!node.ready.load()) return OrderedFront::Visit::kLater;
    if (passing) {
      passed.push_back(node.id);
      return OrderedFront::Visit::kPass;
    }
    written.push_back(node.id);
    return node.id == passedId ? OrderedFront::Visit::kPass : OrderedFront::Visit::kEnter;
  }
  void leave(FrontNode&, bool) override {}
  void stopped(std::exception_ptr) override { failed = true; }

  int passedId = -1;
  std::vector<int> written;
  std::vector<int> passed;
  bool failed = false;
};

TEST(OrderedFront, NodesCompletedInAnyOrderAreWrittenInPreOrderAndFreed) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    {
      Node root(0);
      root.ready = true;
      std::vector<Node*> all;
      int next = 1;
      build(root, 0, next, all);
      Recorder recorder;
      recorder.passedId = all[21]->id;  // the root's second child, 22: nodes 23 to 42 below it
      OrderedFront front(root, recorder);
      std::shuffle(all.begin(), all.end(), std::mt19937(seed));
      std::atomic<std::size_t> taken{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
          for (std::size_t i; (i = taken++) < all.size();) {
            all[i]->ready = true;
            front.advance();
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      EXPECT_TRUE(front.finished());
      EXPECT_FALSE(recorder.failed);
      std::vector<int> expected;
      for (int id = 0; id < next; ++id) {
        if (id <= 22 || id > 42) expected.push_back(id);
      }
      EXPECT_EQ(recorder.written, expected);
      std::vector<int> passed;
      for (int id = 23; id <= 42; ++id) passed.push_back(id);
      EXPECT_EQ(recorder.passed, passed);
      EXPECT_EQ(alive.load(), 1);  // the root, which is the caller's
    }
    EXPECT_EQ(alive.load(), 0);
  }
}

}  // namespace
}  // namespace qorvit
