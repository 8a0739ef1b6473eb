/*
 * Checks how a list of arguments becomes a Settings object, and which exception ends the parse
 * when it can't. Arguments are taken from left to right, so a later value replaces an earlier one
 * and the first fault or request for help decides the outcome. Single-dash options match by prefix
 * and in either case, which makes the order in which they are tried matter; double-dash options
 * must match exactly. UsageExit carries the fault's text, the exit code and the wait flag, while a
 * bad number for -M arrives as EConvertError. The helpers for integers, thread counts and prefixes
 * are also tested directly.
 */
#include "qorvit/cli/command_line.h"

#include <gtest/gtest.h>

#include "platform/arguments.h"
#include "qorvit/cli/thread_count.h"
#include "qorvit/records/process_exit.h"

namespace qorvit {
namespace {

Settings parsed(const std::vector<std::string>& arguments) { return parseCommandLine(arguments); }

TEST(CommandLine, OldStringKeysAreCaseInsensitiveAndValuesKeepTheirCase) {
  for (const char* argument : {"-o=aBc", "-O=aBc", "-O:aBc", "-o:aBc"}) {
    EXPECT_EQ(parsed({argument}).oldString, "aBc") << argument;
  }
}

TEST(CommandLine, NewStringEmptyStillCountsAsGiven) {
  Settings settings = parsed({"-N="});
  // An empty replacement is a valid one, so the string alone can't tell "-N=" from no -N at all;
  // newGiven holds that difference.
  EXPECT_TRUE(settings.newGiven);
  EXPECT_EQ(settings.newString, "");
  EXPECT_FALSE(parsed({"-O=x"}).newGiven);
}

TEST(CommandLine, InitialValues) {
  Settings settings = parsed({});
  EXPECT_EQ(settings.extensionRule, ".$$$");
  EXPECT_EQ(settings.maxHits, 0xFFFFFF);
  EXPECT_EQ(settings.encoding, Encoding::Ansi);
  EXPECT_EQ(settings.jokerChar, 0);
  EXPECT_FALSE(settings.waitForKey || settings.recurse || settings.patchInPlace ||
               settings.jokerOn || settings.ignoreCase || settings.sectionGiven ||
               settings.verbose);
}

// "-Section:" also begins with the S of the recursion option. If S were tried first, the section's
// name would be lost and recursion switched on instead.
TEST(CommandLine, SectionComesBeforeS) {
  Settings section = parsed({"-Section:.text"});
  EXPECT_TRUE(section.sectionGiven);
  // A short name is filled with zeros to eight bytes: five for ".text" and three zeros. The
  // explicit length is needed, since a string built from the literal alone would end at the first
  // zero.
  EXPECT_EQ(section.sectionName, std::string(".text\0\0\0", 8));
  EXPECT_FALSE(section.recurse);

  Settings longName = parsed({"-SECTION=.verylongname"});
  // Eight is a minimum here, not a cut: all 13 characters stay.
  EXPECT_EQ(longName.sectionName, ".verylongname");

  // Without "=" or ":" there is no section name, so the word falls through to the S option and
  // means recursion.
  Settings plain = parsed({"-Section"});
  EXPECT_TRUE(plain.recurse);
  EXPECT_FALSE(plain.sectionGiven);
}

TEST(CommandLine, PathFilterForms) {
  struct Case {
    const char* argument;
    const char* mustContain;
    const char* mustNotContain;
  };
  // A "#" in front of further text turns the filter into an exclusion and is dropped; "#" alone is
  // itself the text to look for. Without a separator, as in "-Sxyz", recursion is on and no filter
  // is set. Filters are put in upper case for ASCII letters, so the byte 0xE4 stays as it is while
  // "b" becomes "B". That literal is split because "b" is a hex digit and would otherwise join the
  // escape.
  const Case cases[] = {
      {"-S:#tmp", "", "TMP"},
      {"-S:#", "#", ""},
      {"-S:", "", ""},
      {"-S=", "", ""},
      {"-s=Old", "OLD", ""},
      {"-S=#/old/", "", "/OLD/"},
      {"-Sxyz", "", ""},
      {"-S:\xE4"
       "b",
       "\xE4"
       "B",
       ""},
  };
  for (const auto& c : cases) {
    Settings settings = parsed({c.argument});
    EXPECT_TRUE(settings.recurse) << c.argument;
    EXPECT_EQ(settings.pathMustContain, c.mustContain) << c.argument;
    EXPECT_EQ(settings.pathMustNotContain, c.mustNotContain) << c.argument;
  }
}

// Both words begin with W, so the longer key has to be tried first, or "-WIDE" would be taken for
// the wait option.
TEST(CommandLine, WideComesBeforeWait) {
  Settings wide = parsed({"-WIDE"});
  EXPECT_EQ(wide.encoding, Encoding::Unicode);
  EXPECT_FALSE(wide.waitForKey);
  Settings wait = parsed({"-Wait"});
  EXPECT_TRUE(wait.waitForKey);
  EXPECT_EQ(wait.encoding, Encoding::Ansi);
}

TEST(CommandLine, JokerForms) {
  struct Case {
    const char* argument;
    uint8_t joker;
  };
  // The value's first byte is the joker, and "?" stands in when there is no value. A backslash
  // followed by hex digits gives the byte's code, from at most two digits: "\7F3" is 0x7F and the
  // "3" is ignored. A backslash alone means itself. Unlike the options with a text value, -J takes
  // its value after "=" but not after ":", so "-J:x" still yields "?".
  const Case cases[] = {
      {"-J", '?'},      {"-J=", '?'},       {"-J=#", '#'}, {"-J=ab", 'a'}, {"-J=\\", '\\'},
      {"-J=\\4", 0x04}, {"-J=\\7F3", 0x7F}, {"-J:x", '?'}, {"-jx", '?'},
  };
  for (const auto& c : cases) {
    Settings settings = parsed({c.argument});
    EXPECT_TRUE(settings.jokerOn) << c.argument;
    EXPECT_EQ(settings.jokerChar, c.joker) << c.argument;
  }
  EXPECT_THROW(parsed({"-J=\\zz"}), UsageExit);
  // One digit is enough when the value ends there, as in "\4", but a second character that isn't a
  // hex digit is a fault.
  EXPECT_THROW(parsed({"-J=\\4z"}), UsageExit);
}

TEST(CommandLine, FlagsArePrefixMatches) {
  EXPECT_TRUE(parsed({"-Pxyz"}).patchInPlace);
  EXPECT_TRUE(parsed({"-Verbose"}).verbose);
  EXPECT_TRUE(parsed({"-ignore"}).ignoreCase);
  EXPECT_EQ(parsed({"-ASCIIZ"}).encoding, Encoding::Ascii);
  EXPECT_EQ(parsed({"-UNICODE"}).encoding, Encoding::Unicode);
  EXPECT_EQ(parsed({"-both"}).encoding, Encoding::Both);
  // The encodings share one setting, so the last one named holds.
  EXPECT_EQ(parsed({"-ASCII", "-ANSI"}).encoding, Encoding::Ansi);
}

TEST(CommandLine, LaterValueWins) {
  EXPECT_EQ(parsed({"-O=a", "-O=b"}).oldString, "b");
  // The first separator ends the key and whatever follows is value, so in "-E:=x" the "=" belongs
  // to the rule.
  EXPECT_EQ(parsed({"-E=.bak", "-E:=x"}).extensionRule, "=x");
}

TEST(CommandLine, UnknownOptionShowsUsageAndCarriesTheWaitFlagSetBeforeIt) {
  try {
    parsed({"-W", "-X"});
    FAIL();
  } catch (const UsageExit& exit) {
    // The exception has to carry the flag because no Settings object is returned when the parse
    // throws.
    EXPECT_TRUE(exit.waitForKey);
  }
  try {
    parsed({"-X", "-W"});
    FAIL();
  } catch (const UsageExit& exit) {
    // The parse stops at "-X", so the "-W" behind it is never read.
    EXPECT_FALSE(exit.waitForKey);
  }
  EXPECT_THROW(parsed({"-"}), UsageExit);
}

TEST(CommandLine, OptionValuesAreTakenWhole) {
  // Long enough to show up any fixed-size buffer or length limit on the way into the settings.
  const std::string value(100000, 'x');
  const Settings settings = parsed({"-O=" + value, "-N:" + value, "-E=" + value, "-S=#" + value});
  EXPECT_EQ(settings.oldString, value);
  EXPECT_EQ(settings.newString, value);
  EXPECT_EQ(settings.extensionRule, value);
  // The "#" is gone and the rest is in upper case, with its length of 100,000 unchanged.
  EXPECT_EQ(settings.pathMustNotContain, "X" + std::string(value.size() - 1, 'X'));
  const std::string path(400, 'p');
  EXPECT_EQ(parsed({path}).positional.at(0), path);
}

TEST(CommandLine, EachFaultIsNamedAsItWasTyped) {
  struct Case {
    std::vector<std::string> arguments;
    std::string fault;
  };
  // The first fault in the order of typing is the one named, so "-h" hides "-X". An option that
  // lacks its separator gets a hint built from the letter as typed: "-mx" suggests "-m=...". Both
  // hex faults report position 1, even "\4z", whose wrong digit comes third.
  const Case cases[] = {
      {{"-X"}, "Unbekannte Option: -X"},
      {{"-O=a", "-h", "-X"}, "Unbekannte Option: -h"},
      {{"-"}, "Unbekannte Option: -"},
      {{"--verbose"}, "Unbekannte Option: --verbose"},
      {{"--HELP"}, "Unbekannte Option: --HELP"},
      {{"-O"}, "Unbekannte Option: -O (der Wert folgt nach = oder :, etwa -O=...)"},
      {{"-mx"}, "Unbekannte Option: -mx (der Wert folgt nach = oder :, etwa -m=...)"},
      {{"-J=\\zz"}, "Fehlerhafte Hex-Angabe in -J= an Position 1: \\zz"},
      {{"-J=\\4z"}, "Fehlerhafte Hex-Angabe in -J= an Position 1: \\4z"},
  };
  for (const Case& c : cases) {
    try {
      parsed(c.arguments);
      ADD_FAILURE() << c.fault;
    } catch (const UsageExit& usage) {
      EXPECT_EQ(usage.fault.flat(), c.fault);
      EXPECT_EQ(usage.exitCode, 1);
    }
  }
  // The option as typed is the user's bytes; only the program's words are its own text.
  try {
    parsed({"-\xC3\xA4"});
  } catch (const UsageExit& usage) {
    // Piece 0 holds the program's words and piece 1 the option. Keeping them apart lets the typed
    // bytes be told from the program's own text.
    ASSERT_EQ(usage.fault.pieces().size(), 2u);
    EXPECT_FALSE(usage.fault.pieces()[1].ownText);
  }
}

TEST(CommandLine, AnEmptyOrMalformedMaxHitsValueIsNamed) {
  // The message spells the key "-M=" however it was typed, so "-m:" is reported as "-M=" too.
  const std::pair<const char*, const char*> cases[] = {
      {"-M=", "-M= ohne Zahl"},
      {"-m:", "-M= ohne Zahl"},
      {"-M=$", "-M=$: keine Zahl (dezimal wie 10 oder hexadezimal wie 0xA)"},
      {"-M:ten", "-M=ten: keine Zahl (dezimal wie 10 oder hexadezimal wie 0xA)"},
  };
  for (const auto& [argument, fault] : cases) {
    try {
      parsed({argument});
      ADD_FAILURE() << argument;
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.fault.flat(), fault);
    }
  }
}

TEST(CommandLine, ThreadCountIsALongKeyOfItsOwn) {
  EXPECT_EQ(parsed({"-O=x"}).threads, 1);
  EXPECT_FALSE(parsed({"-O=x"}).threadsGiven);
  // Leading zeros don't mean octal: "064" is 64, not 52.
  const std::pair<const char*, int32_t> counts[] = {
      {"--threads=1", 1}, {"--threads=4", 4}, {"--threads=064", 64}};
  for (const auto& [argument, count] : counts) {
    const Settings settings = parsed({argument, "-O=x"});
    EXPECT_EQ(settings.threads, count) << argument;
    EXPECT_TRUE(settings.threadsGiven) << argument;
  }
  for (const char* argument : {"--threads=0", "--threads=65", "--threads=", "--threads=4x",
                               "--threads=-2", "--threads= 4", "--threads", "--THREADS=4"}) {
    try {
      parsed({argument});
      ADD_FAILURE() << argument;
    } catch (const UsageExit& usage) {
      EXPECT_EQ(usage.exitCode, 1) << argument;
      // rfind with start 0 can match only at the front, so this asks whether the argument begins
      // with "--threads=". If it does, the number is at fault; "--threads" and "--THREADS=4"
      // don't, and count as unknown options.
      const std::string expected = std::string(argument).rfind("--threads=", 0) == 0
                                       ? std::string(argument) + ": keine Thread-Zahl von 1 bis 64"
                                       : "Unbekannte Option: " + std::string(argument);
      EXPECT_EQ(usage.fault.flat(), expected) << argument;
    }
  }
  // After "--" it is a path like any other.
  EXPECT_EQ(parsed({"--", "--threads=4"}).positional, std::vector<std::string>{"--threads=4"});
}

TEST(ThreadCount, TheEnvironmentOrEveryProcessor) {
  struct Case {
    std::optional<std::string> environment;
    int processors;
    int32_t expected;
  };
  // A valid number from the environment wins even over a smaller processor count, as with "64" on
  // 2 processors. One that is zero, not a number or empty is passed over without an error, and the
  // processors decide. Their count is held between 1 and kMostThreads: 0, which a system may
  // report when it can't tell, becomes 1.
  const Case cases[] = {
      {std::nullopt, 1, 1},
      {std::nullopt, 2, 2},
      {std::nullopt, 15, 15},
      {std::nullopt, 0, 1},
      {"3", 15, 3},
      {"64", 2, 64},
      {"0", 4, 4},
      {"lots", 2, 2},
      {"", 6, 6},
      {std::nullopt, 200, kMostThreads},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultThreadCount(c.environment, c.processors), c.expected)
        << c.environment.value_or("(unset)") << ", " << c.processors;
  }
}

TEST(CommandLine, HelpAndVersionEndTheRunWherever) {
  try {
    parsed({"-W", "-O=x", "--help", "-X"});
    FAIL();
  } catch (const UsageExit& usage) {
    EXPECT_EQ(usage.exitCode, 0);
    // Help drops the wait flag although "-W" came before it, whereas an unknown option passes the
    // flag on.
    EXPECT_FALSE(usage.waitForKey);
    EXPECT_TRUE(usage.fault.empty());
  }
  EXPECT_THROW(parsed({"a.bin", "--version"}), VersionExit);
  // An unknown option before them ends the run first.
  EXPECT_THROW(parsed({"-X", "--version"}), UsageExit);
}

TEST(CommandLine, AQuestionMarkAfterAnOptionLeaderAsksForHelp) {
  // "-?" everywhere, "/?" where "/" leads options (Windows): the help, never "Unbekannte
  // Option". Where "/" does not lead options (POSIX), "/?" is a path like any other.
  for (const char* asked : {"-?", "/?"}) {
    if (!platform::isOptionLeader(asked)) {
      EXPECT_EQ(parsed({"-O=x", asked}).positional, std::vector<std::string>{asked});
      continue;
    }
    try {
      parsed({"-W", asked, "-X"});
      ADD_FAILURE() << asked;
    } catch (const UsageExit& usage) {
      EXPECT_EQ(usage.exitCode, 0) << asked;
      // The help flag and the empty fault mark a request for help, as opposed to a usage text
      // shown because of a mistake.
      EXPECT_TRUE(usage.help) << asked;
      EXPECT_TRUE(usage.fault.empty()) << asked;
    }
  }
  try {
    parsed({"-?x"});  // only "?" alone asks for help
    ADD_FAILURE();
  } catch (const UsageExit& usage) {
    EXPECT_EQ(usage.exitCode, 1);
  }
}

TEST(CommandLine, EncodingsNamedAndTheJokerAsTyped) {
  // Ansi is also the initial value, so the encoding alone can't show whether the user chose it.
  EXPECT_FALSE(parsed({"-O=x"}).encodingNamed);
  for (const char* option : {"-ANSI", "-ascii", "-UNICODE", "-WIDE", "-BOTH"}) {
    EXPECT_TRUE(parsed({option}).encodingNamed) << option;
  }
  // jokerTyped keeps the whole value as typed, while jokerChar has room for one byte of it.
  EXPECT_EQ(parsed({"-J=\xC3\xB6x"}).jokerTyped, "\xC3\xB6x");
  // A later joker given as a hex code clears the text left by an earlier one, so the two fields
  // don't describe different options.
  EXPECT_EQ(parsed({"-J=\xC3\xB6", "-J=\\41"}).jokerTyped, "");
  EXPECT_EQ(parsed({"-J=\\41"}).jokerChar, 0x41);
}

TEST(CommandLine, PositionalArgumentsKeepTheirOrder) {
  Settings settings = parsed({"a", "-O=x", "b", "c"});
  EXPECT_EQ(settings.positional, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CommandLine, MaxHitsIntegerSyntax) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Hex is marked by "$", "x" or "0x" in either case and may fill all 32 bits, which are then read
  // as signed: "$FFFFFFFF" is -1. Decimal values must lie within the signed range. Leading blanks
  // are skipped.
  const Case good[] = {
      {"10", 10},
      {"$A", 10},
      {"xa", 10},
      {"X1F", 31},
      {"0x10", 16},
      {"0XFF", 255},
      {"  42", 42},
      {"-5", -5},
      {"+7", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"007", 7},
      {"0", 0},
  };
  for (const auto& c : good) EXPECT_EQ(readInteger(c.text), c.value) << c.text;
  // Refused are trailing blanks, a sign before a hex mark, a blank after the sign, a mark or sign
  // without digits, and values too large: one past either decimal limit, or nine hex digits.
  for (const char* bad : {"", "ten", "10 ", "2147483648", "-2147483649", "$", "0x", "$123456789",
                          "- 5", "-$5", "1e3", "$G", " ", "+"}) {
    EXPECT_THROW(readInteger(bad), EConvertError) << bad;
  }
  try {
    readInteger("ten");
  } catch (const EConvertError& error) {
    // The message is in single-byte ANSI text, where 0xFC is "ü"; a UTF-8 literal would not
    // compare equal.
    EXPECT_STREQ(error.what(), "'ten' ist kein g\xFCltiger Integerwert");
    EXPECT_EQ(error.kind(), "EConvertError");
  }
  EXPECT_EQ(parsed({"-M:10"}).maxHits, 10);
  EXPECT_EQ(parsed({"-M=$A"}).maxHits, 10);
  EXPECT_THROW(parsed({"-M="}), EConvertError);
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  // The first "--" is consumed as the end of the options; the second comes after that end and is
  // kept as a path.
  Settings settings = parsed({"-O=a", "--", "-P.bin", "--", "-I.bin", "-E=+.x.bin"});
  EXPECT_EQ(settings.positional,
            (std::vector<std::string>{"-P.bin", "--", "-I.bin", "-E=+.x.bin"}));
  EXPECT_FALSE(settings.patchInPlace || settings.ignoreCase);
  EXPECT_EQ(settings.extensionRule, ".$$$");
  EXPECT_EQ(settings.oldString, "a");
  EXPECT_TRUE(parsed({"--", "-O=a"}).oldString.empty());
  EXPECT_EQ(parsed({"--", "--help", "--version"}).positional,
            (std::vector<std::string>{"--help", "--version"}));
}

TEST(CommandLine, TheReportsLongOptionsAreWholeWords) {
  const Settings none = parsed({"-O=a"});
  EXPECT_FALSE(none.dryRun || none.hitsOnly || none.summary);
  EXPECT_EQ(none.reportFormat, ReportFormat::Text);
  const Settings all = parsed({"--dry-run", "--hits-only", "--summary", "--json"});
  EXPECT_TRUE(all.dryRun && all.hitsOnly && all.summary);
  EXPECT_EQ(all.reportFormat, ReportFormat::Json);
  // --quiet wins over --json, in either order.
  EXPECT_EQ(parsed({"--json", "--quiet"}).reportFormat, ReportFormat::None);
  EXPECT_EQ(parsed({"--quiet", "--json"}).reportFormat, ReportFormat::None);
  // Unlike the single-dash flags, a long option accepts neither a shortened word nor another case.
  EXPECT_THROW(parsed({"--dry"}), UsageExit);
  EXPECT_THROW(parsed({"--JSON"}), UsageExit);
  EXPECT_EQ(parsed({"--", "--dry-run"}).positional, (std::vector<std::string>{"--dry-run"}));
}

TEST(CommandLine, AnOptionWordLongerThanItsFlagLeavesANotice) {
  // A longer word still works as the flag it begins with, so the notice tells the user what a
  // possible typing error was taken for. "-Sektion:.text" thus means recursion, and "-J:x" is
  // noticed because its ":x" is not read as a value.
  const std::pair<const char*, const char*> noticed[] = {
      {"-Preview", "-P"},  {"-Sektion:.text", "-S"}, {"-Verbose", "-V"},  {"-Wait", "-W"},
      {"-Ignore", "-I"},   {"-J:x", "-J"},           {"-Jx", "-J"},       {"-ASCIIZ", "-ASCII"},
      {"-WIDEr", "-WIDE"}, {"-Sectionx", "-S"},      {"-bothx", "-BOTH"},
  };
  for (const auto& [word, key] : noticed) {
    const Settings settings = parsed({word});
    ASSERT_EQ(settings.notices.size(), 1u) << word;
    EXPECT_EQ(settings.notices[0].flat(), std::string("Hinweis: ") + word + " gilt als " + key);
  }
  // No notice for exact keys in either case, nor for keys with a proper value. "-Section" is let
  // through as well, although it acts as -S.
  for (const char* word :
       {"-P",       "-p",     "-V",     "-S",     "-Section", "-SECTION",      "-WIDE", "-wide",
        "-UNICODE", "-ANSI",  "-ascii", "-BOTH",  "-J",       "-J=",           "-J=x",  "-S=x",
        "-S:#x",    "-O=abc", "-N=",    "-E=+.x", "-M=5",     "-Section:.text"}) {
    EXPECT_TRUE(parsed({word}).notices.empty()) << word;
  }
  EXPECT_EQ(parsed({"-Preview", "-Verbose"}).notices.size(), 2u);
}

TEST(CommandLine, OptionStartsWith) {
  EXPECT_TRUE(optionStartsWith("O=", "o=abc"));
  EXPECT_FALSE(optionStartsWith("O=", "O"));
  // Only ASCII letters may be folded. Clearing bits to ignore case would go wrong here, since 0xE1
  // & 0x5F is 0x41, the letter "A".
  EXPECT_FALSE(optionStartsWith("ANSI", "\xE1NSI"));
}

}  // namespace
}  // namespace qorvit
