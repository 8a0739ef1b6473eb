// A writer of a key waits for the holder of that key alone, and while it writes nothing is
// taken.
#include "qorvit/parallel/held_keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qorvit {
namespace {

TEST(HeldKeys, AWriteWaitsForTheHolderOfItsKeyAloneAndRefusesTakesWhileItLasts) {
  HeldKeys<int> keys(3);
  ASSERT_TRUE(keys.take(0));
  keys.name(0, 1);
  ASSERT_TRUE(keys.take(1));
  keys.name(1, 2);  // another key: held all along

  std::atomic<bool> written{false};
  std::atomic<bool> takenDuringWrite{true};
  std::thread writer([&] {
    {
      const HeldKeys<int>::Write write = keys.write(1);
      written = true;
      takenDuringWrite = keys.take(2);
    }
    EXPECT_TRUE(keys.take(2));
    keys.letGo(2);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(written.load()) << "the write did not wait for the holder of its key";
  keys.letGo(0);
  writer.join();
  EXPECT_TRUE(written.load());
  EXPECT_FALSE(takenDuringWrite.load());
  keys.letGo(1);
}

TEST(HeldKeys, AWriteWaitsForATakeWhoseKeyIsNotNamedYet) {
  HeldKeys<int> keys(1);
  ASSERT_TRUE(keys.take(0));  // opening: its key is not known yet
  std::atomic<bool> written{false};
  std::thread writer([&] {
    const HeldKeys<int>::Write write = keys.write(1);
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(written.load());
  keys.name(0, 1);  // it was the key: the write still waits
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(written.load());
  keys.letGo(0);
  writer.join();
  EXPECT_TRUE(written.load());
}

}  // namespace
}  // namespace qorvit
