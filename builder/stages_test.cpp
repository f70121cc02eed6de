// The builder's stages on the fake platform: the load lines of one code,
// and whole runs with a failure or the break key at every possible point.
#include "builder/stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/run_sequence.h"
#include "builder/run_state.h"
#include "platform/fake_platform.h"

namespace brindle4 {
namespace {

// A 76-byte record: `code` in column 1, the first half's columns 22 to 47
// filled with 'a', the second half's 51 to 76 with 'b', column 40 `flag`.
std::string Record(std::string_view code, char flag) {
  std::string record(76, ' ');
  record.replace(0, code.size(), code);
  for (int column = 22; column <= 47; ++column) record[column - 1] = 'a';
  for (int column = 51; column <= 76; ++column) record[column - 1] = 'b';
  record[40 - 1] = flag;
  return record;
}

constexpr const char* kFirstHalf = "aaaaaaaaaaaaaaaaa aaaa [aa]";
constexpr const char* kSecondHalf = "bbbbbbbbbbbbbbbbb bbbb [bb]";

class ComposeTest : public ::testing::Test {
 protected:
  // Composes `code` against `records` (slots 1 on) searched up to `count`,
  // and returns the lines written.
  std::string Compose(std::string_view code, const std::vector<std::string>& records, int count) {
    fake_.files.clear();
    run_.channels.OpenForWriting(run_.T("load.txt"), kLoadChannel);
    ScanTable table;
    for (std::size_t i = 0; i < records.size(); ++i) table[i + 1] = run_.T(records[i]);
    ComposeLoadLines(run_, run_.T(code), table, count);
    run_.channels.CloseChannels({kLoadChannel});
    return fake_.files["load.txt"];
  }

  FakePlatform fake_;
  TextSpace space_;
  RunState run_{fake_, space_};
};

TEST_F(ComposeTest, OrderFlagFromColumn40) {
  static const struct {
    char column40;
    bool first_half_first;
  } cases[] = {
      {'0', true}, {'4', true},  {'8', true},  {'1', false},    {'9', false},
      {'A', true}, {'E', true},  {'B', false}, {'F', false},    {'a', true},
      {'e', true}, {'b', false}, {'f', false}, {'G', true},     {'@', true},
      {' ', true}, {'.', true},  {'/', false}, {'\x80', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("column 40: ") + c.column40);
    std::string first = std::string("X .......") + kFirstHalf;
    std::string second = std::string("X .......") + kSecondHalf;
    first[9 + 19] = c.column40;  // column 40 is the 20th byte of the first half
    if (!c.first_half_first) std::swap(first, second);
    EXPECT_EQ(Compose("X", {Record("X", c.column40)}, 1), first + "\r\n" + second + "\r\n");
  }
}

TEST_F(ComposeTest, ShortRecordsGiveShorterLines) {
  const std::string full = Record("X", '0');
  static const struct {
    std::size_t length;
    const char* first;
    const char* second;
  } cases[] = {
      {76, "aaaaaaaaaaaaaaaaa a0aa [aa]", kSecondHalf},
      {75, "aaaaaaaaaaaaaaaaa a0aa [aa]", "bbbbbbbbbbbbbbbbb bbbb [b]"},
      {50, "aaaaaaaaaaaaaaaaa a0aa [aa]", "  []"},
      {45, "aaaaaaaaaaaaaaaaa a0aa []", "  []"},
      {40, "aaaaaaaaaaaaaaaaa a0 []", "  []"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(Compose("X", {full.substr(0, c.length)}, 1),
              std::string("X .......") + c.first + "\r\nX ......." + c.second + "\r\n");
  }
}

TEST_F(ComposeTest, RecordShorterThan40Raises5BeforeWriting) {
  run_.channels.OpenForWriting(run_.T("load.txt"), kLoadChannel);
  ScanTable table;
  table[1] = run_.T(Record("X", '0').substr(0, 39));
  try {
    ComposeLoadLines(run_, run_.T("X"), table, 1);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 5);
  }
  run_.channels.CloseChannels({});
  EXPECT_EQ(fake_.files["load.txt"], "");
}

TEST_F(ComposeTest, FullStopInFirstColumnOfAHalfGivesTheZeroField) {
  std::string record = Record("X", '0');
  record[22 - 1] = '.';
  record[30 - 1] = '.';  // elsewhere a full stop is copied
  EXPECT_EQ(Compose("X", {record}, 1), "X .......0000 0000 0000 00 0000 [aa]\r\nX ......." +
                                           std::string(kSecondHalf) + "\r\n");
  record = Record("X", '1');
  record[51 - 1] = '.';
  record[52 - 1] = '.';
  EXPECT_EQ(Compose("X", {record}, 1),
            "X .......0000 0000 0000 00 0000 [bb]\r\nX .......aaaaaaaaaaaaaaaaa a1aa [aa]\r\n");
}

TEST_F(ComposeTest, SearchTakesTheFirstContainingRecordUpToCount) {
  const std::vector<std::string> records = {"", Record("CH07 one", '0'), Record("CH07 two", '1'),
                                            Record("CH5", '0')};
  static const struct {
    const char* code;
    int count;
    const char* first_line_start;  // null: not found
  } cases[] = {
      {"CH07", 4, "CH07 .......aaaa"},
      {"CH0", 4, "CH0 .......aaaa"},  // part of a longer code
      {"two", 4, "two .......bbbb"},  // anywhere in the record
      {"", 4, " .......aaaa"},        // the empty code: the first non-empty record
      {"CH5", 3, nullptr},            // records after count are never looked at
      {"CH07", 0, nullptr},
      {"CH07", -3, nullptr},
      {"ch07", 4, nullptr},  // letter case counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " up to " + std::to_string(c.count));
    const std::string lines = Compose(c.code, records, c.count);
    if (c.first_line_start == nullptr) {
      EXPECT_EQ(lines, std::string(c.code) + " .......0000 0000 0000 00 0000 [00]\r\n" + c.code +
                           " .......0000 0000 0000 00 0000 [00]\r\n");
    } else {
      EXPECT_EQ(lines.substr(0, std::string_view(c.first_line_start).size()), c.first_line_start);
    }
  }
}

TEST_F(ComposeTest, CodesNotFoundAreReportedUnlessTheyBeginWithSP) {
  for (const char* code : {"CH99", "SP-3", "sp-3", "SP", "", "SP-"}) Compose(code, {}, 0);
  EXPECT_EQ(fake_.Stdout(),
            "CODE NOT FOUND FOR CH99\r\nCODE NOT FOUND FOR sp-3\r\nCODE NOT FOUND FOR SP\r\n"
            "CODE NOT FOUND FOR \r\n");
}

// Whole runs on the fake platform.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dump = "header 1\r\nheader 2\r\nheader 3\r\n";
    for (int i = 1; i <= 12; ++i) dump += Record("CODE" + std::to_string(i), '0' + i % 10) + "\r\n";
    std::string settings = "TITLE\r\n1\r\n[AUTOROLL CHANNELS]\r\n";
    for (int i = 1; i <= kChannelCodes; ++i) settings += "CODE" + std::to_string(i % 15) + "\r\n";
    files_ = {{"scan.out", dump}, {"TORVELD.INI", settings}, {"load.txt", "old contents"}};
    FakePlatform fake;
    fake.files = files_;
    ASSERT_EQ(Run(fake), kExitDone);
    normal_ = fake.files["load.txt"];
    calls_ = fake.calls.size();
    takes_ = fake.takes;
  }

  int Run(FakePlatform& fake) {
    TextSpace space;
    return RunProgram(fake, space);
  }

  std::map<std::string, std::string> files_;
  std::string normal_;
  std::size_t calls_ = 0;
  std::size_t takes_ = 0;
};

TEST_F(RunTest, EveryFileCallThatFailsEndsTheRunCleanly) {
  for (std::size_t n = 1; n <= calls_; ++n) {
    FakePlatform fake;
    fake.files = files_;
    fake.FailCall(n, 57);
    const int status = Run(fake);
    SCOPED_TRACE("call " + std::to_string(n) + ": " + fake.calls.at(n - 1));
    EXPECT_EQ(fake.open_files(), 0u);
    EXPECT_FALSE(fake.key_watch);
    const std::string& load = fake.files["load.txt"];
    if (status == kExitFailed) {
      EXPECT_TRUE(load == files_["load.txt"] || normal_.compare(0, load.size(), load) == 0);
      EXPECT_NE(fake.Stdout().find("\r\nDevice I/O error in line No line number in module "
                                   "BRINDLE4 at address 0B7C:"),
                std::string::npos);
    } else {
      // Only a read during the fill is trapped: the fill ends there.
      EXPECT_EQ(status, kExitDone);
      EXPECT_EQ(fake.calls.at(n - 1), "Read scan.out");
    }
  }
}

TEST_F(RunTest, BreakAtEveryCheckLeavesWholeLines) {
  for (std::size_t k = 1; k <= takes_; ++k) {
    SCOPED_TRACE("check " + std::to_string(k));
    FakePlatform fake;
    fake.files = files_;
    fake.keys_at_take[k].break_key = true;
    EXPECT_EQ(Run(fake), kExitBreak);
    const std::string out = fake.Stdout();
    EXPECT_EQ(out.substr(out.size() - 7), "*Break*");
    EXPECT_EQ(fake.open_files(), 0u);
    EXPECT_FALSE(fake.key_watch);
    const std::string& load = fake.files["load.txt"];
    if (load != files_["load.txt"]) {
      EXPECT_EQ(normal_.compare(0, load.size(), load), 0);
      EXPECT_TRUE(load.empty() || load.substr(load.size() - 2) == "\r\n");
    }
  }
}

TEST_F(RunTest, PrinterThatFailsEndsTheRunWithAReport) {
  // Ctrl+P at the first check; the first console write (of a code not
  // found) then goes to a printer that is not ready.
  FakePlatform fake;
  fake.files = files_;
  fake.stdout_terminal = true;
  fake.keys_at_take[1].printer_echo = true;
  fake.printer_failure = 24;
  EXPECT_EQ(Run(fake), kExitFailed);
  EXPECT_NE(fake.Stdout().find("CODE NOT FOUND FOR \r\nDevice timeout in line "),
            std::string::npos);
  EXPECT_EQ(fake.open_files(), 0u);
  EXPECT_EQ(fake.key_waits, 0);  // standard input is not the terminal
}

// The address of a report names the step that failed, as the manual lists
// them; steps that real files reach only with difficulty are made to fail
// here.
TEST_F(RunTest, ReportShowsThePlaceOfTheFailingStep) {
  static const struct {
    const char* call;  // the file call made to fail, or "printer" for the echo
    int failure;
    bool corrupted;  // a settings file with a wrong marker
    const char* message;
    const char* address;
  } cases[] = {
      {"OpenToRead scan.out", 70, false, "Permission denied", "0B7C:1010"},
      {"OpenToWrite load.txt", 67, false, "Too many files", "0B7C:1020"},
      {"Read scan.out", 75, false, "Path/File access error", "0B7C:2010"},
      {"OpenToRead TORVELD.INI", 53, false, "File not found", "0B7C:3010"},
      {"Read TORVELD.INI", 75, false, "Path/File access error", "0B7C:3020"},
      {"Close load.txt", 75, false, "Path/File access error", "0B7C:1090"},
      {"Close load.txt", 75, true, "Path/File access error", "0B7C:3070"},
      {"printer", 27, true, "Out of paper", "0B7C:3060"},
      {"printer", 24, false, "Device timeout", "0B7C:4220"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (c.corrupted ? ", wrong marker" : ""));
    FakePlatform fake;
    fake.files = files_;
    if (c.corrupted) fake.files["TORVELD.INI"] = "TITLE\r\n1\r\n[AUTOROLL]\r\n";
    if (std::string_view(c.call) == "printer") {
      fake.stdout_terminal = true;
      fake.keys_at_take[1].printer_echo = true;
      fake.printer_failure = c.failure;
    } else {
      fake.FailOn(c.call, c.failure);
    }
    EXPECT_EQ(Run(fake), kExitFailed);
    EXPECT_NE(fake.Stdout().find("\r\n" + std::string(c.message) +
                                 " in line No line number in module BRINDLE4 at address " +
                                 c.address + "\r\n"),
              std::string::npos)
        << fake.Stdout();
  }
}

}  // namespace
}  // namespace brindle4
