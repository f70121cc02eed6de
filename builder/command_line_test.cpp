#include "builder/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/version.h"

namespace brindle4 {
namespace {

enum class Answer { kRun, kUsage, kVersion };

TEST(CommandLineTest, OnlyHelpOrVersionAloneIsAnswered) {
  static const struct {
    std::vector<const char*> arguments;  // after the program's name
    Answer answer;
  } cases[] = {
      {{}, Answer::kRun},
      {{"--help"}, Answer::kUsage},
      {{"--version"}, Answer::kVersion},
      {{"--help", "extra"}, Answer::kRun},
      {{"--version", "--help"}, Answer::kRun},
      {{"-h"}, Answer::kRun},
      {{"-V"}, Answer::kRun},
      {{"--HELP"}, Answer::kRun},
      {{"--help="}, Answer::kRun},
      {{"help"}, Answer::kRun},
      {{"--he"}, Answer::kRun},
      {{""}, Answer::kRun},
      {{"scan.out"}, Answer::kRun},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"brindle4"};
    std::string line = "brindle4";
    for (const char* argument : c.arguments) {
      argv.push_back(argument);
      line += std::string(" [") + argument + "]";
    }
    SCOPED_TRACE(line);
    const auto answer = CommandLineAnswer(static_cast<int>(argv.size()), argv.data());
    switch (c.answer) {
      case Answer::kRun:
        EXPECT_FALSE(answer.has_value());
        break;
      case Answer::kUsage:
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->substr(0, 16), "Usage: brindle4\n");
        break;
      case Answer::kVersion:
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, "brindle4 " BRINDLE4_VERSION "\n");
        break;
    }
  }
}

TEST(CommandLineTest, UsageTellsTheFilesTheStatusesAndTheManual) {
  const char* argv[] = {"brindle4", "--help"};
  const std::string usage(CommandLineAnswer(2, argv).value());
  for (const char* needed : {"\"scan.out\"", "\"TORVELD.INI\"", "\"load.txt\"", "Exit status: 0",
                             "1 after a failure", "130 after Ctrl+C", "man brindle4"})
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  EXPECT_EQ(usage.find('\r'), std::string::npos);
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace brindle4
