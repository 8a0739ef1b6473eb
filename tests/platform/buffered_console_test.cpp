/*
 * Drives a RecordingConsole, which records what it is given instead of showing it, to pin down
 * when buffered text goes out. On a terminal each ended line is one write; elsewhere lines gather
 * until a batch is full, and flush() sends the remainder. The tests compare the joined output with
 * the expected text, and the recorded writes and events with the expected order.
 */
#include "platform/buffered_console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "support/expected_output.h"
#include "support/recording_console.h"

namespace {

using testing_support::lines;
using testing_support::RecordingConsole;
using Event = RecordingConsole::Event;
constexpr std::size_t kBatchSize = platform::BufferedConsole::kBatchSize;

TEST(BufferedConsole, LinesReachTheOutputInOrderOneByOneOnATerminalInBatchesElsewhere) {
  std::vector<std::string> texts;
  for (int i = 0; i < 12000; ++i) texts.push_back("/tree/file" + std::to_string(i) + " 0 Treffer");
  const std::string all = lines(texts);
  // The text has to span more than two batches, otherwise the loop over the full batches below
  // could have nothing to check.
  ASSERT_GT(all.size(), 2 * kBatchSize);
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    RecordingConsole console(terminal);
    for (const auto& text : texts) {
      console.write(text);
      console.endLine();
    }
    console.flush();
    EXPECT_EQ(console.output(), all);
    const auto writes = console.outputWrites();
    if (terminal) {
      ASSERT_EQ(writes.size(), texts.size());
      EXPECT_EQ(writes.front(), lines({texts.front()}));
    } else {
      // Every write but the last is a full batch, cut only at a line's end.
      EXPECT_LE(writes.size(), all.size() / kBatchSize + 1);
      for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        EXPECT_GE(writes[i].size(), kBatchSize);
        // A batch goes out with the line that fills it, so it overshoots by less than one line.
        // The longest line here is 25 characters plus its end, well under 40.
        EXPECT_LT(writes[i].size(), kBatchSize + 40);
        EXPECT_EQ(writes[i].substr(writes[i].size() - std::string(platform::lineEnd()).size()),
                  platform::lineEnd());
      }
    }
  }
}

TEST(BufferedConsole, WhatWasWrittenIsShownBeforeAnErrorLineTheWarningBoxOrTheWaitForAKey) {
  struct Case {
    const char* what;
    std::function<void(RecordingConsole&)> act;
    Event event;
  };
  const Case cases[] = {
      {"error line", [](RecordingConsole& c) { c.errorLine(platform::MixedText("fault")); },
       Event::kError},
      {"warning box", [](RecordingConsole& c) { c.warningBox(platform::MixedText("box")); },
       Event::kWarningBox},
      {"key wait", [](RecordingConsole& c) { (void)c.readCharacter(); }, Event::kKeyWait},
  };
  for (const auto& c : cases) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (terminal ? ", terminal" : ", pipe"));
      RecordingConsole console(terminal);
      console.write("done");
      console.endLine();
      // Without a line end this text is still held even on a terminal, so the action itself has to
      // push it out.
      console.write("name of a file");  // a line not ended yet
      c.act(console);
      ASSERT_FALSE(console.records.empty());
      EXPECT_EQ(console.records.back().event, c.event);
      // The action's own event is the last record; once it is gone, the output compared is what
      // came before it.
      console.records.pop_back();
      EXPECT_EQ(console.output(), lines({"done"}) + "name of a file");
    }
  }
}

TEST(BufferedConsole, AFailedWriteRaisesAndDropsWhatItHeldSoThatNothingIsWrittenTwice) {
  RecordingConsole console(false);
  // Only the first write fails, so the later flush can show what the console still held.
  console.outputFault = [](int write) { return write == 1 ? ENOSPC : 0; };
  // The batch fills up: the line that fills it raises.
  const std::string line(1000, 'x');
  int linesTaken = 0;
  try {
    for (;;) {
      console.write(line);
      ++linesTaken;
      console.endLine();
    }
  } catch (const platform::IoError& error) {
    EXPECT_EQ(error.code(), ENOSPC);
  }
  const std::size_t lineSize = line.size() + std::string(platform::lineEnd()).size();
  // This is the batch size divided by the line size, rounded up: a batch of 4000 and lines of 1001
  // would give 4. The count rises before endLine(), so it includes the line whose end raises.
  EXPECT_EQ(static_cast<std::size_t>(linesTaken), (kBatchSize + lineSize - 1) / lineSize);
  EXPECT_EQ(console.output(), "");
  console.write("report");
  console.endLine();
  console.flush();
  EXPECT_EQ(console.output(), lines({"report"}));
}

}  // namespace
