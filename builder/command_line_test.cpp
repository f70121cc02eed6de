/*
 * Tests how argument words become an answer or a run, and the exact texts that come back. A table
 * of command lines is tried in both wordings on whatever system the tests run, since the wording
 * is a parameter. The usage is then compared with full expected texts and searched for words that
 * belong to one system only, so a line tagged for the wrong system shows up even if the expected
 * text were changed along with it.
 */
#include "builder/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/version.h"
#include "testing/usage_text.h"

namespace brindle4 {
namespace {

// The outcome a table row expects; kRun covers a run with the note and one without.
enum class Answer { kRun, kUsage, kVersion };

// The note in each wording, word for word.
std::string Note(Wording wording) {
  // Spelled out here instead of calling IgnoredArgumentsNote, so that a change to the program's
  // text fails the test.
  return wording == Wording::kPosix
             ? "brindle4: the arguments are ignored; the run uses the current directory\n"
             : "brindle4: the arguments are ignored; the run uses the current folder\r\n";
}

// Besides the accepted words, the rows hold near misses: other letter case, a cut-off word, a
// trailing "=", an empty argument, and accepted words with company. "/?" is the one row whose two
// columns differ.
TEST(CommandLineTest, OnlyHelpOrVersionAloneIsAnswered) {
  static const struct {
    std::vector<const char*> arguments;  // after the program's name
    Answer posix;                        // in each help style
    Answer windows;
  } cases[] = {
      {{}, Answer::kRun, Answer::kRun},
      {{"--help"}, Answer::kUsage, Answer::kUsage},
      {{"-h"}, Answer::kUsage, Answer::kUsage},
      {{"-?"}, Answer::kUsage, Answer::kUsage},
      {{"/?"}, Answer::kRun, Answer::kUsage},
      {{"--version"}, Answer::kVersion, Answer::kVersion},
      {{"--help", "extra"}, Answer::kRun, Answer::kRun},
      {{"-h", "-h"}, Answer::kRun, Answer::kRun},
      {{"/?", "scan.out"}, Answer::kRun, Answer::kRun},
      {{"--version", "--help"}, Answer::kRun, Answer::kRun},
      {{"-H"}, Answer::kRun, Answer::kRun},
      {{"/h"}, Answer::kRun, Answer::kRun},
      {{"-help"}, Answer::kRun, Answer::kRun},
      {{"-V"}, Answer::kRun, Answer::kRun},
      {{"--HELP"}, Answer::kRun, Answer::kRun},
      {{"--help="}, Answer::kRun, Answer::kRun},
      {{"help"}, Answer::kRun, Answer::kRun},
      {{"--he"}, Answer::kRun, Answer::kRun},
      {{""}, Answer::kRun, Answer::kRun},
      {{"u1"}, Answer::kRun, Answer::kRun},
      {{"scan.out"}, Answer::kRun, Answer::kRun},
  };
  for (const auto& c : cases) {
    // The program's name takes argv[0], so a row with no arguments gives argc 1. No null pointer
    // ends the array; ReadCommandLine goes by argc and reads no further than argv[1].
    std::vector<const char*> argv = {"brindle4"};
    std::string line = "brindle4";
    for (const char* argument : c.arguments) {
      argv.push_back(argument);
      line += std::string(" [") + argument + "]";
    }
    for (const Wording style : {Wording::kPosix, Wording::kWindows}) {
      SCOPED_TRACE(line + (style == Wording::kPosix ? " on POSIX" : " on Windows"));
      const CommandLine read = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), style);
      switch (style == Wording::kPosix ? c.posix : c.windows) {
        case Answer::kRun:
          // An absent answer is what tells the caller to run the job; an empty string would still
          // count as an answer.
          EXPECT_FALSE(read.answer.has_value());
          // Arguments that are ignored are said to be; none, nothing said.
          EXPECT_EQ(read.note, c.arguments.empty() ? "" : Note(style));
          break;
        case Answer::kUsage:
          ASSERT_TRUE(read.answer.has_value());
          EXPECT_EQ(*read.answer, Usage(style));
          EXPECT_EQ(read.note, "");
          break;
        case Answer::kVersion:
          ASSERT_TRUE(read.answer.has_value());
          // The two literals join before the + applies, so this adds a std::string to one literal.
          EXPECT_EQ(*read.answer, "brindle4 " BRINDLE4_VERSION + std::string(LineEnd(style)));
          EXPECT_EQ(read.note, "");
          break;
      }
    }
  }
}

// The whole usage in each wording, byte for byte.
TEST(CommandLineTest, UsageIsWordForWordInEachWording) {
  EXPECT_EQ(Usage(Wording::kPosix), kPosixUsage);
  EXPECT_EQ(Usage(Wording::kWindows), kWindowsUsage);
}

// Each wording's usage speaks of its own system and of no other, and ends
// every line as that system does.
TEST(CommandLineTest, EachUsageSpeaksItsSystemsWords) {
  static const struct {
    Wording wording;
    const char* name;
    std::vector<const char*> has;
    std::vector<const char*> lacks;
  } cases[] = {
      {Wording::kPosix,
       "POSIX",
       {"directory", "man brindle4", "SIGTERM", "Ctrl+C", "</dev/null"},
       {"folder", "Ctrl+Break", "Pause", "%ERRORLEVEL%", "<NUL", "brindle4.txt"}},
      {Wording::kWindows,
       "Windows",
       {"folder", "Ctrl+C or Ctrl+Break", "The Pause key holds the run", "%ERRORLEVEL%",
        "brindle4 <NUL", "brindle4.txt, beside the program", "/?, --help, -h, -?"},
       {"directory", "man brindle4", "SIGTERM", "SIGHUP", "/dev/null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string usage = Usage(c.wording);
    for (const char* needed : c.has) EXPECT_NE(usage.find(needed), std::string::npos) << needed;
    for (const char* foreign : c.lacks)
      EXPECT_EQ(usage.find(foreign), std::string::npos) << foreign;
    // Every line ends in the system's line end, and no line end is else.
    const std::string_view end = LineEnd(c.wording);
    // Counted in the loop header, once for each line that is passed.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < usage.size(); ++lines) {
      const std::size_t next = usage.find('\n', at);
      // Fatal on purpose: without a line feed, next would be npos and the length and the next
      // start below would be meaningless.
      ASSERT_NE(next, std::string::npos) << "the last line has no line end";
      const std::string_view line(usage.data() + at, next + 1 - at);
      EXPECT_TRUE(line.ends_with(end)) << line;
      // A carriage return may stand only just before the line feed. For "ab\r\n" the size is 4 and
      // the first one must be at 2; in POSIX words there must be none at all.
      EXPECT_EQ(line.find('\r'), end.size() == 2 ? line.size() - 2 : std::string_view::npos)
          << line;
      at = next + 1;
    }
    // An empty usage would skip the loop and meet its checks without testing a line; this count
    // rules that out.
    EXPECT_GT(lines, 10u);
    const std::string note = IgnoredArgumentsNote(c.wording);
    EXPECT_TRUE(note.ends_with(end));
    // The note is held to the same rule as the usage: it must not use the other system's word for
    // a directory.
    EXPECT_EQ(note.find(c.wording == Wording::kWindows ? "directory" : "folder"),
              std::string::npos);
  }
}

TEST(CommandLineTest, UsageNamesTheFilesBeforeWhereToRun) {
  const char* argv[] = {"brindle4", "--help"};
  for (const Wording wording : {Wording::kPosix, Wording::kWindows}) {
    // value() throws when there is no answer, which fails the test. The string is a copy of its
    // own, so it outlasts the temporary result.
    const std::string usage(ReadCommandLine(2, argv, wording).answer.value());
    for (const char* needed :
         {"\"scan.out\"", "\"TORVELD.INI\"", "\"load.txt\"", "-h, -?", "/?", "--version",
          "Exit status", "0 when every code is done", "1 after a failure", "130 after Ctrl+C"})
      EXPECT_NE(usage.find(needed), std::string::npos) << needed;
    // The usage names "load.txt" after both input files, so its place before the instruction
    // covers all three.
    EXPECT_LT(usage.find("\"load.txt\""), usage.find("Run it in the"));
  }
}

}  // namespace
}  // namespace brindle4
