#include "qorvit/parallel/ordered_front.h"

namespace qorvit {

OrderedFront::OrderedFront(FrontNode& root, Visitor& visitor) : visitor_(visitor) {
  frames_.push_back({&root});
}

void OrderedFront::advance() {
  // Whoever comes first moves the front; the others only count a request.
  if (requests_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
  runHeld(1);
}

bool OrderedFront::tryHold() {
  unsigned none = 0;
  return requests_.compare_exchange_strong(none, 1, std::memory_order_acq_rel);
}

void OrderedFront::release() { runHeld(1); }

void OrderedFront::runHeld(unsigned seen) {
  for (;;) {
    move();
    // Requests that came in meanwhile make the front go round once more.
    const unsigned before = requests_.fetch_sub(seen, std::memory_order_acq_rel);
    if (before == seen) return;
    seen = before - seen;
  }
}

void OrderedFront::move() {
  if (stopped_) return;
  try {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (!frame.entered) {
        const Visit visit = visitor_.visit(*frame.node, frame.passing);
        if (visit == Visit::kLater) return;
        frame.entered = true;
        if (visit == Visit::kPass) frame.passing = true;
      }
      FrontNode& node = *frame.node;
      if (frame.next < node.children.size()) {
        FrontNode* child = node.children[frame.next++].get();
        frames_.push_back({child, 0, false, frame.passing});
        continue;
      }
      visitor_.leave(node, frame.passing);
      frames_.pop_back();
      if (!frames_.empty()) {
        // The parent's frame entered this child last: it is freed here, its own children
        // before it.
        Frame& parent = frames_.back();
        parent.node->children[parent.next - 1].reset();
      }
    }
  } catch (...) {
    stopped_ = true;
    visitor_.stopped(std::current_exception());
  }
}

}  // namespace qorvit
