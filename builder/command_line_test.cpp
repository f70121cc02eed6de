/*
 * Checks the command line reader with a table of argument lists, each read in both help styles,
 * and then the content of the usage text. The result a row expects decides which fields are
 * compared: a run must have no answer, and a note only when arguments were given, while an answer
 * must come with an empty note.
 */
#include "builder/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/version.h"

namespace brindle4 {
namespace {

// The kind of result a row expects; the texts themselves are compared in the switch.
enum class Answer { kRun, kUsage, kVersion };

// Written out again because the reader's own constant is local to its source file; a change of
// wording has to be made in both.
constexpr std::string_view kNote =
    "brindle4: the arguments are ignored; the run uses the current directory\n";

// Most rows are near misses: wrong case, a shortened word, an empty word, or a valid request with
// a second word after it. The lone "/?" is the one row where the two styles differ.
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
    // Starts with the program's name, so the row without arguments gives a count of 1. No null
    // pointer ends this array, unlike the argv of main, so the reader has to go by the count.
    std::vector<const char*> argv = {"brindle4"};
    std::string line = "brindle4";
    for (const char* argument : c.arguments) {
      argv.push_back(argument);
      line += std::string(" [") + argument + "]";
    }
    for (const HelpStyle style : {HelpStyle::kPosix, HelpStyle::kWindows}) {
      // The trace shows each argument in brackets, which keeps an empty one visible as "[]".
      SCOPED_TRACE(line + (style == HelpStyle::kPosix ? " on POSIX" : " on Windows"));
      const CommandLine read = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), style);
      switch (style == HelpStyle::kPosix ? c.posix : c.windows) {
        case Answer::kRun:
          EXPECT_FALSE(read.answer.has_value());
          // Arguments that are ignored are said to be; none, nothing said.
          EXPECT_EQ(read.note, c.arguments.empty() ? "" : kNote);
          break;
        case Answer::kUsage:
          // An assertion that ends the test here, since the next line dereferences the answer.
          ASSERT_TRUE(read.answer.has_value());
          // 16 is the 15 characters of "Usage: brindle4" and its LF, so the first line must end
          // right there.
          EXPECT_EQ(read.answer->substr(0, 16), "Usage: brindle4\n");
          EXPECT_EQ(read.note, "");
          break;
        case Answer::kVersion:
          ASSERT_TRUE(read.answer.has_value());
          EXPECT_EQ(*read.answer, "brindle4 " BRINDLE4_VERSION "\n");
          EXPECT_EQ(read.note, "");
          break;
      }
    }
  }
}

TEST(CommandLineTest, UsageNamesTheFilesBeforeWhereToRun) {
  const char* argv[] = {"brindle4", "--help"};
  // If there were no answer, value() would throw and the test would fail.
  const std::string usage(ReadCommandLine(2, argv, HelpStyle::kPosix).answer.value());
  for (const char* needed :
       {"\"scan.out\"", "\"TORVELD.INI\"", "\"load.txt\"", "-h, -?", "/?", "--version",
        "Exit status: 0", "1 after a failure", "130 after Ctrl+C", "man brindle4", "brindle4.txt"})
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  EXPECT_LT(usage.find("\"load.txt\""), usage.find("Run it in the"));
  // The usage goes to the shell, so its lines end in LF without a CR, the last one included.
  EXPECT_EQ(usage.find('\r'), std::string::npos);
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace brindle4
