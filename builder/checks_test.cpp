// Where the statement checks stand. One small run on the fake platform, its
// checks written out one by one in the order of the run, each with the
// console and the "load.txt" that a break requested just before it leaves.
// The list is the run's statements, not a count taken from the program: a
// check that goes missing, comes in twice or moves past a console line or a
// load line changes a row.
//
// The run: a dump of five records, so that records 1 and 2 are searched;
// CH01 is in record 2, CH99 in none, and the other 54 codes are spare.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/run_sequence.h"
#include "platform/fake_platform.h"
#include "testing/scan_files.h"

namespace brindle4 {
namespace {

constexpr const char* kOldLoad = "old contents\r\n";
constexpr int kSearched = 2;  // records 1 and 2 of the five

std::string TheDump() {
  return Dump({Record(" 1 ZZ01"), Record(" 2 CH01"), Record(" 3 CH01"), "", ""});
}

std::vector<std::string> TheCodes() {
  std::vector<std::string> codes = {"CH01", "CH99"};
  for (int i = 3; i <= 56; ++i) codes.push_back("SP-" + std::to_string(i));
  return codes;
}

// What a run shows and leaves just before one of its checks.
struct Row {
  std::string statement;
  std::string console;
  std::optional<std::string> load;  ///< none when there is no "load.txt"
};

// The checks of a run in order, with what the statements between them add
// to the console and to "load.txt".
class Script {
 public:
  /// A run in a directory whose "load.txt" holds `load` before it.
  explicit Script(std::optional<std::string> load) : load_(std::move(load)) {}

  /// The check at the start of `statement`.
  void Check(std::string statement) { rows_.push_back({std::move(statement), console_, load_}); }
  /// A statement shows `bytes` on the console.
  void Show(const std::string& bytes) { console_ += bytes; }
  /// A statement writes `lines` to "load.txt".
  void Write(const std::string& lines) { load_ = load_.value_or("") + lines; }
  /// "load.txt" is opened for writing: it is emptied when it is closed.
  void OpenLoad() { load_ = ""; }

  const std::vector<Row>& rows() const { return rows_; }
  /// What the run shows and leaves at its end.
  const std::string& console() const { return console_; }
  const std::optional<std::string>& load() const { return load_; }

 private:
  std::vector<Row> rows_;
  std::string console_;
  std::optional<std::string> load_;
};

// The run sequence up to the settings, and the settings stage up to the
// comparison of the marker.
void UpToTheMarkerTest(Script& s) {
  s.Check("step 1: open scan.out, then load.txt");
  s.OpenLoad();
  s.Check("step 2: skip the header");  // and none for its three lines
  s.Check("step 3: install the error trap");
  s.Check("step 4: fill the scan table");  // and none for its records
  s.Check("after the trapped end of the dump");
  s.Check("step 5: the usable count");
  s.Check("step 6: the settings");
  s.Check("open TORVELD.INI");
  s.Check("read item 1");
  s.Check("read item 2, the number");
  s.Check("read item 3, the marker");
  s.Check("compare the marker");
}

// One pass of the compose loop up to the end of the search for code `j`.
void SearchFor(Script& s, int j) {
  const std::string code = "code " + std::to_string(j) + ": ";
  s.Check(code + "pass of the compose loop");
  for (int k = 1; k <= kSearched; ++k) s.Check(code + "search record " + std::to_string(k));
}

// The found path of code `j`, `code`, found in a Record with the flag '4'.
void Found(Script& s, int j, const std::string& code) {
  SearchFor(s, j);
  const std::string at = "code " + std::to_string(j) + ": ";
  for (const char* statement :
       {"c := code of column 40", "v := c - 48", "order flag from v", "first half",
        "first half: full stop test", "first half: bracket pair", "second half",
        "second half: full stop test", "second half: bracket pair"}) {
    s.Check(at + statement);
  }
  s.Check(at + "write the first load line");
  s.Write(Line(code, kFirstHalf));
  s.Check(at + "write the second load line");
  s.Write(Line(code, kSecondHalf));
}

// The not-found path of code `j`, `code`.
void NotFound(Script& s, int j, const std::string& code) {
  SearchFor(s, j);
  const std::string at = "code " + std::to_string(j) + ": ";
  s.Check(at + "test for SP-");
  if (code.substr(0, 3) != "SP-") {
    s.Check(at + "write CODE NOT FOUND FOR");
    s.Show(std::string(kNotFoundPrefix));
    s.Check(at + "write the code");
    s.Show(code + "\r\n");
  }
  s.Check(at + "the placeholder lines");  // and none between them
  s.Write(Placeholders(code));
}

// What a whole run left behind.
struct Outcome {
  int status = -1;
  std::string console;
  std::optional<std::string> load;
};

// The run on the dump, `settings` and the old "load.txt", with the break
// key requested at check `k`.
Outcome RunWithBreakAt(std::size_t k, const std::string& settings) {
  FakePlatform fake;
  fake.files = {{"scan.out", TheDump()}, {"TORVELD.INI", settings}, {"load.txt", kOldLoad}};
  fake.keys_at_take[k].break_key = true;
  TextSpace space;
  Outcome outcome;
  outcome.status = RunProgram(fake, space);
  outcome.console = fake.Stdout();
  if (fake.files.count("load.txt") != 0) outcome.load = fake.files["load.txt"];
  return outcome;
}

// Every row of `script` with the break at its check, then the run with the
// break requested at the check after the last, which is never made.
void ExpectRows(const Script& script, const std::string& settings, int status) {
  const std::vector<Row>& rows = script.rows();
  for (std::size_t k = 1; k <= rows.size(); ++k) {
    const Row& row = rows[k - 1];
    SCOPED_TRACE("check " + std::to_string(k) + ", " + row.statement);
    const Outcome run = RunWithBreakAt(k, settings);
    EXPECT_EQ(run.status, kExitBreak);
    EXPECT_EQ(run.console, row.console + "*Break*");
    EXPECT_EQ(run.load, row.load);
  }
  SCOPED_TRACE("no check after the last");
  const Outcome run = RunWithBreakAt(rows.size() + 1, settings);
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.console, script.console());
  EXPECT_EQ(run.load, script.load());
}

TEST(StatementChecksTest, ABreakBeforeEachCheckOfARun) {
  const std::vector<std::string> codes = TheCodes();
  Script s(kOldLoad);
  UpToTheMarkerTest(s);
  for (int i = 1; i <= 56; ++i) s.Check("read code " + std::to_string(i));
  s.Check("close TORVELD.INI");
  s.Check("step 7: compose");
  Found(s, 1, codes[0]);
  for (int j = 2; j <= 56; ++j) NotFound(s, j, codes[j - 1]);
  s.Check("step 8: close scan.out and load.txt");
  ExpectRows(s, Settings(codes), kExitDone);
}

TEST(StatementChecksTest, ABreakBeforeEachCheckOfARunWithAWrongMarker) {
  Script s(kOldLoad);
  UpToTheMarkerTest(s);
  s.Check("write TORVELD.INI FILE CORRUPTED.");
  s.Show(std::string(kCorrupted));
  s.Check("close the three files");
  ExpectRows(s, Settings(TheCodes(), "3", "[AUTOROLL]"), kExitFailed);
}

}  // namespace
}  // namespace brindle4
