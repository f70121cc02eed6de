// The failure messages. They are the ones the manual page lists with their
// numbers, so the manual is what they are held to.
#include "textio/report.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "testing/test_support.h"

namespace brindle4 {
namespace {

// The numbers and messages of the manual's list of failure numbers, with
// roff's "\-" read as the hyphen it prints.
std::map<int, std::string> ManualNumbers() {
  const std::string section = ManualSection(BRINDLE4_MANUAL, ".SS Numbers");
  const std::regex entry(R"(\.TP[^\n]*\n([0-9]+)\n([^\n]+)\n)");
  std::map<int, std::string> numbers;
  for (auto it = std::sregex_iterator(section.begin(), section.end(), entry);
       it != std::sregex_iterator(); ++it) {
    numbers[std::stoi((*it)[1])] = std::regex_replace((*it)[2].str(), std::regex(R"(\\-)"), "-");
  }
  return numbers;
}

TEST(ReportTest, EveryNumberHasTheMessageTheManualGivesIt) {
  const std::map<int, std::string> manual = ManualNumbers();
  EXPECT_GE(manual.size(), 20u) << "the manual's list of failure numbers was not read";
  for (int number = 0; number <= 256; ++number) {
    SCOPED_TRACE(number);
    const auto listed = manual.find(number);
    EXPECT_EQ(FailureMessage(number),
              listed != manual.end() ? listed->second : "Unprintable error");
  }
}

}  // namespace
}  // namespace brindle4
