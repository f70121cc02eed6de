// The failure messages. They are the ones the manual page lists with their
// numbers, so the manual is what they are held to.
#include "textio/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace brindle4 {
namespace {

// The numbers and messages of the manual's list of failure numbers, with
// roff's "\-" read as the hyphen it prints.
std::map<int, std::string> ManualNumbers() {
  std::ifstream in(BRINDLE4_MANUAL, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << BRINDLE4_MANUAL;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string page = bytes.str();
  const std::size_t list = page.find(".SS Numbers\n");
  EXPECT_NE(list, std::string::npos) << "no list of failure numbers in the manual";
  if (list == std::string::npos) return {};
  const std::string section = page.substr(list, page.find("\n.SS ", list + 1) - list);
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
