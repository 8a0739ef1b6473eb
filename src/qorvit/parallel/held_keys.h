// Which keys the holders of a parallel run hold at the moment, one slot per holder, and a
// writer that waits until none holds the key it is about to write over. (The walk's workers
// hold the files they read ahead, by identity: Windows refuses to replace a file, or to
// rename over it, while any reader holds it open.)
//
// Threads: each slot is used by one holder thread at a time; one thread at a time writes.
// A holder never waits: while a write is made it takes nothing (take() answers false). The
// writer waits only for holders to let go, which they do without waiting for anyone, so no
// two threads wait for each other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace qorvit {

template <typename Key>
class HeldKeys {
 public:
  explicit HeldKeys(std::size_t holders)
      : slots_(std::make_unique<Slot[]>(holders)), holders_(holders) {}
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

  /// The holder is about to take a key it learns only once it has it (a file it opens).
  /// False while a write is made: the holder then takes nothing.
  bool take(std::size_t holder) {
    Slot& slot = slots_[holder];
    // Sequentially consistent, as is the writer's store of kWriting before it looks at the
    // slots: either the writer sees this slot busy, or this holder sees the write.
    slot.busy.store(true);
    if (state_.load() != kWriting) return true;
    slot.busy.store(false);
    return false;
  }

  /// The key the holder took, after a take() that answered true.
  void name(std::size_t holder, const Key& key) {
    Slot& slot = slots_[holder];
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      slot.key = key;
      slot.named = true;
    }
    if (state_.load() != kIdle) wakeWriter();
  }

  /// The holder lets go of what it took.
  void letGo(std::size_t holder) {
    Slot& slot = slots_[holder];
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      slot.named = false;
    }
    slot.busy.store(false);
    if (state_.load() != kIdle) wakeWriter();
  }

  /// While it lives, no holder holds key or takes anything.
  class Write {
   public:
    explicit Write(HeldKeys* owner = nullptr) : owner_(owner) {}
    Write(Write&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Write& operator=(Write&&) = delete;
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    ~Write() {
      if (owner_ != nullptr) owner_->state_.store(kIdle);
    }

   private:
    HeldKeys* owner_;
  };

  /// Waits until no holder holds key, then until no holder is about to take a key it has
  /// not named yet (new takes are refused meanwhile).
  Write write(const Key& key) {
    // First while the holders go on: one that reads a big file under key may take long.
    state_.store(kWaiting);
    waitUntil([&](const Slot& slot) { return slot.named && slot.key == key; });
    state_.store(kWriting);
    // Now only a take that came before the refusal, or the key taken again meanwhile.
    waitUntil([&](const Slot& slot) { return !slot.named || slot.key == key; });
    return Write(this);
  }

 private:
  enum State { kIdle, kWaiting, kWriting };

  // A cache line each: every holder writes its own for every file.
  struct alignas(64) Slot {
    std::atomic<bool> busy{false};
    std::mutex mutex;  ///< over key and named
    Key key{};
    bool named = false;
  };

  // Until no busy slot is in the way. A holder wakes the writer when it names or lets go;
  // the writer also looks again every millisecond, so that no wake-up it misses matters.
  template <typename InTheWay>
  void waitUntil(InTheWay inTheWay) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      bool blocked = false;
      for (std::size_t i = 0; i < holders_ && !blocked; ++i) {
        Slot& slot = slots_[i];
        if (!slot.busy.load()) continue;
        std::lock_guard<std::mutex> slotLock(slot.mutex);
        blocked = inTheWay(slot);
      }
      if (!blocked) return;
      changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
  }

  void wakeWriter() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_one();
  }

  std::unique_ptr<Slot[]> slots_;
  const std::size_t holders_;
  std::atomic<State> state_{kIdle};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace qorvit
