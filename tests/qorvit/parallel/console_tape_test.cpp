// The tape of console calls: every kind of call, replayed, gives what the same calls give
// made directly, across blocks, from any mark to any other; a cut drops what lies behind it.
#include "qorvit/parallel/console_tape.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture_console.h"

namespace qorvit {
namespace {

using testing_support::CaptureConsole;

// One of each call, the bytes making the tape pass its first block now and then.
void makeCalls(platform::Console& console, int round) {
  console.write("name" + std::to_string(round));
  console.writeText(
      " \xFC"
      "ber ");
  console.write(std::string(static_cast<std::size_t>(round % 7) * 700, 'x'));
  console.endLineIfStarted();
  console.endLineIfStarted();
  console.flush();
  console.errorLine(platform::MixedText("Fehler bei ").bytes("f\xE4il").text(" \xFC"));
  console.write(platform::MixedText("mixed ").bytes("\xE4"));
  console.endLine();
}

TEST(ConsoleTape, ReplayedCallsGiveWhatTheCallsGiveMadeDirectly) {
  for (const auto encoding :
       {platform::TerminalEncoding::Windows1252, platform::TerminalEncoding::Utf8}) {
    ConsoleTape tape;
    TapeConsole recorder(encoding, true, std::size_t{1} << 20);
    recorder.recordOn(tape);
    std::vector<ConsoleTape::Mark> marks{tape.end()};
    CaptureConsole direct(encoding);
    for (int round = 0; round < 20; ++round) {
      makeCalls(recorder, round);
      makeCalls(direct, round);
      marks.push_back(tape.end());
    }
    CaptureConsole whole(encoding);
    tape.replay(marks.front(), marks.back(), whole);
    EXPECT_EQ(whole.out, direct.out);
    EXPECT_EQ(whole.err, direct.err);
    EXPECT_EQ(whole.flushes, direct.flushes);

    // Stretch by stretch, as the front takes a node's files one at a time.
    CaptureConsole pieces(encoding);
    for (std::size_t i = 1; i < marks.size(); ++i) tape.replay(marks[i - 1], marks[i], pieces);
    EXPECT_EQ(pieces.out, direct.out);
    EXPECT_EQ(pieces.err, direct.err);
  }
}

TEST(ConsoleTape, ACutDropsTheCallsBehindItsMarkAndABoundRaises) {
  ConsoleTape tape;
  TapeConsole recorder(platform::TerminalEncoding::Windows1252, false, 10000);
  recorder.recordOn(tape);
  recorder.write("kept");
  recorder.endLine();
  const ConsoleTape::Mark kept = tape.end();
  recorder.recordOn(tape);
  recorder.write(std::string(6000, 'a'));
  EXPECT_THROW(recorder.write(std::string(6000, 'b')), TapeConsole::TapeFull);
  tape.cutBack(kept);
  recorder.write("after");
  recorder.endLine();
  CaptureConsole console;
  tape.replay({}, tape.end(), console);
  EXPECT_EQ(console.out, "kept" + std::string(testing_support::lineEnd()) + "after" +
                             testing_support::lineEnd());
  EXPECT_LT(tape.heldBytes(), std::size_t{100});
}

}  // namespace
}  // namespace qorvit
