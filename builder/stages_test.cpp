// The builder's stages on the fake platform: the load lines of one code,
// and whole runs with a failure, a refused text or the break key at every
// possible point.
#include "builder/stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builder/advice.h"
#include "builder/run_sequence.h"
#include "builder/run_sequence_for_tests.h"
#include "builder/run_state.h"
#include "platform/fake_platform.h"
#include "textio/report.h"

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
    run_.channels.OpenForWriting(run_.MakeText("load.txt"), kLoadChannel);
    ScanTable table;
    for (std::size_t i = 0; i < records.size(); ++i) table[i + 1] = run_.MakeText(records[i]);
    ComposeLoadLines(run_, run_.MakeText(code), table, count);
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
  run_.channels.OpenForWriting(run_.MakeText("load.txt"), kLoadChannel);
  ScanTable table;
  table[1] = run_.MakeText(Record("X", '0').substr(0, 39));
  try {
    ComposeLoadLines(run_, run_.MakeText("X"), table, 1);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 5);
  }
  run_.channels.CloseAll();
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

// Whole runs on the fake platform. The fixture's dump has a header of more
// than 512 bytes, so that it is read in two blocks before the error trap is
// installed and the fill reads the rest; its settings file takes two blocks
// too, and an existing "load.txt" holds old contents.

using Files = std::map<std::string, std::string>;
using Place = decltype(RunState::place);

constexpr const char* kScan = "scan.out";
constexpr const char* kLoad = "load.txt";
constexpr const char* kSettings = "TORVELD.INI";
constexpr const char* kOldLoad = "old contents";
constexpr std::size_t kBlock = 512;
constexpr int kRecords = 12;
constexpr std::string_view kBreak = "*Break*";

// What a whole run left behind.
struct Outcome {
  int status = 0;
  std::optional<std::string> load;  ///< none when there is no "load.txt"
  std::string out;                  ///< all of standard output
  std::vector<std::string> calls;   ///< the file calls made, in order
  Place place{};                    ///< the place the run recorded last
  int fill_index = 0;
  std::size_t checks = 0;   ///< statement checks made
  std::size_t texts = 0;    ///< texts the run asked its space for
  int ended_by_signal = 0;  ///< the signal the run ended the process by
  int key_waits = 0;
  std::vector<std::string> leftovers;  ///< what a clean end does not leave behind
};

// Runs the program on `fake`, which holds `files` and is set up for the
// fault, with the text space `space`.
Outcome RunOn(FakePlatform& fake, const Files& files, TextSpace& space) {
  Outcome outcome;
  {
    RunState run(fake, space);
    outcome.status = RunProgram(run);
    outcome.place = run.place;
    outcome.fill_index = run.fill_index;
    // The run closes its files itself, not only when its state goes.
    if (fake.open_files() != 0) outcome.leftovers.push_back("a file is left open");
  }
  outcome.out = fake.Stdout();
  outcome.calls = fake.calls;
  outcome.checks = fake.takes;
  outcome.ended_by_signal = fake.ended_by_signal;
  outcome.key_waits = fake.lingers;
  outcome.texts = space.texts_taken();
  if (fake.files.count(kLoad) != 0) outcome.load = fake.files[kLoad];
  std::vector<std::string>& left = outcome.leftovers;
  if (fake.key_watch) left.push_back("the keyboard watch is left running");
  if (space.used() != 0) left.push_back("texts are left in the text space");
  for (const char* input : {kScan, kSettings}) {
    if (fake.files[input] != files.at(input)) left.push_back(std::string(input) + " changed");
  }
  for (const auto& [path, bytes] : fake.files) {
    if (path != kLoad && files.count(path) == 0) left.push_back(path + " was created");
  }
  return outcome;
}

// Runs the program on `files`, with `prepare` setting up the fault.
Outcome RunOn(const Files& files,
              const std::function<void(FakePlatform&, TextSpace&)>& prepare = {}) {
  FakePlatform fake;
  fake.files = files;
  TextSpace space;
  if (prepare) prepare(fake, space);
  return RunOn(fake, files, space);
}

// The report of `failure` at `place`, as a run writes it on redirected
// standard output.
std::string Report(int failure, Place place) {
  FakePlatform screen;
  ConsoleWriter console(screen, screen);
  FailureReport(console, Failure(failure), Offset(place));
  return screen.Stdout();
}

// How `got` differs from `want`: their lengths and the bytes around the
// first difference.
std::string Difference(const std::optional<std::string>& got,
                       const std::optional<std::string>& want) {
  if (!got || !want) return got ? "there, not missing" : "missing";
  const auto [g, w] = std::mismatch(got->begin(), got->end(), want->begin(), want->end());
  const std::size_t at = static_cast<std::size_t>(g - got->begin());
  const std::size_t from = at < 20 ? 0 : at - 20;
  return std::to_string(got->size()) + " bytes, not " + std::to_string(want->size()) +
         "; from byte " + std::to_string(from) + ": " +
         ::testing::PrintToString(got->substr(from, 60)) + ", not " +
         ::testing::PrintToString(want->substr(from, 60));
}

// The length of `bytes` and their last few.
std::string Ending(const std::optional<std::string>& bytes) {
  if (!bytes) return "missing";
  const std::size_t from = bytes->size() - std::min<std::size_t>(bytes->size(), 40);
  return std::to_string(bytes->size()) + " bytes, ending " +
         ::testing::PrintToString(bytes->substr(from));
}

// A file call as recorded by the fake: "Write load.txt 512".
struct Call {
  std::string verb;
  std::string path;
  std::size_t size = 0;
};

Call Parse(const std::string& recorded) {
  Call call;
  std::istringstream in(recorded);
  in >> call.verb >> call.path >> call.size;
  return call;
}

// Settings code `i`: CODE0 to CODE14 in turn, CODE1 to CODE9 found in
// the fixture's dump, with a spare code of its own length every 7th.
std::string Code(int i) {
  return i % 7 == 0 ? "SPARE" + std::string(i % 13, '-') : "CODE" + std::to_string(i % 15);
}

class RunTest : public ::testing::Test {
 protected:
  // The dump with its header and `records` records, the settings, and an
  // old "load.txt" unless `load` says otherwise.
  static Files Inputs(int records, std::optional<std::string> load = kOldLoad) {
    std::string dump = "header 1 " + std::string(300, '=') + "\r\nheader 2 " +
                       std::string(250, '-') + "\r\nheader 3\r\n";
    for (int i = 1; i <= records; ++i) {
      dump += Record("CODE" + std::to_string(i), static_cast<char>('0' + i % 10)) + "\r\n";
    }
    std::string settings = "TITLE " + std::string(120, 'T') + "\r\n1\r\n[AUTOROLL CHANNELS]\r\n";
    for (int i = 1; i <= kChannelCodes; ++i) settings += Code(i) + "\r\n";
    Files files = {{kScan, dump}, {kSettings, settings}};
    if (load) files[kLoad] = *load;
    return files;
  }

  void SetUp() override {
    files_ = Inputs(kRecords);
    reference_ = RunOn(files_);
    ASSERT_EQ(reference_.status, kExitDone);
    ASSERT_EQ(reference_.leftovers, std::vector<std::string>());
    ASSERT_GT(files_[kScan].find("header 3"), kBlock);
  }

  // The run on `files`, the fixture's with or without an old "load.txt",
  // with the break key at statement check `k`: what a run leaves when it
  // ends after making k checks.
  const Outcome& BreakAt(std::size_t k) { return BreakAt(k, files_); }
  const Outcome& BreakAt(std::size_t k, const Files& files) {
    std::vector<Outcome>& breaks = breaks_[files.count(kLoad) != 0];
    while (breaks.size() < reference_.checks) {
      const std::size_t check = breaks.size() + 1;
      breaks.push_back(RunOn(files, [check](FakePlatform& fake, TextSpace&) {
        fake.keys_at_take[check] = {Key::kCtrlC};
      }));
    }
    return breaks.at(k - 1);
  }

  // What the console showed before statement check `k`.
  std::string OutBefore(std::size_t k) {
    const std::string& out = BreakAt(k).out;
    return out.substr(0, out.size() - std::min(out.size(), kBreak.size()));
  }

  // The run on a dump that ends after its first `records` records.
  const Outcome& CutRun(int records) {
    auto it = cut_runs_.find(records);
    if (it == cut_runs_.end()) it = cut_runs_.emplace(records, RunOn(Inputs(records))).first;
    return it->second;
  }

  // The numbers, from 1, of the calls of the run without a fault that
  // write "load.txt", one for each block.
  std::vector<std::size_t> LoadWrites() const {
    std::vector<std::size_t> writes;
    for (std::size_t n = 1; n <= reference_.calls.size(); ++n) {
      if (reference_.calls[n - 1].starts_with("Write load.txt")) writes.push_back(n);
    }
    return writes;
  }

  Files files_;
  Outcome reference_;
  std::map<bool, std::vector<Outcome>> breaks_;  ///< by whether there is an old "load.txt"
  std::map<int, Outcome> cut_runs_;
};

// The report line of a failure as the console shows it, at the offset
// `address` of the code segment.
std::string ReportText(std::string_view message, std::string_view address) {
  return "\r\n" + std::string(message) +
         " in line No line number in module BRINDLE4 at address 0B7C:" + std::string(address) +
         "\r\n";
}

// A few faults, and all that the console and "load.txt" show after them.
// "load.txt" is cut when its first block goes out (in this fixture within
// the placeholder lines of the seventh code, just after its console line),
// or at its close when none did: a fault before the cut leaves it as it was.
TEST_F(RunTest, ChosenFaultsEndTheRunAsShown) {
  const std::string not_found = "CODE NOT FOUND FOR SPARE-------\r\n";
  const std::vector<std::size_t> writes = LoadWrites();
  ASSERT_FALSE(writes.empty());
  // The dump comes in three blocks; the third is the first the fill reads.
  std::size_t fill_read = 0;
  for (std::size_t n = 1, reads = 0; n <= reference_.calls.size() && fill_read == 0; ++n) {
    if (reference_.calls[n - 1] == "Read scan.out" && ++reads == 3) fill_read = n;
  }
  ASSERT_GT(fill_read, 0u);
  const struct {
    const char* what;
    std::function<void(FakePlatform&)> fault;
    std::string console;
    std::optional<std::string> load;
  } cases[] = {
      {"no scan.out", [](FakePlatform& fake) { fake.FailOn("OpenToRead scan.out", 53); },
       ReportText("File not found", "1010"), kOldLoad},
      {"the dump's header cannot be read",
       [](FakePlatform& fake) { fake.FailOn("Read scan.out", 57); },
       ReportText("Device I/O error", "2010"), ""},
      {"a record of the dump cannot be read: no end of the dump",
       [&](FakePlatform& fake) { fake.FailCall(fill_read, 57); },
       ReportText("Device I/O error", "2020"), ""},
      {"TORVELD.INI cannot be read",
       [](FakePlatform& fake) { fake.FailOn("Read TORVELD.INI", 57); },
       ReportText("Device I/O error", "3020"), ""},
      {"load.txt cannot be cut", [](FakePlatform& fake) { fake.FailOn("Truncate load.txt", 70); },
       not_found + ReportText("Permission denied", "4250"), kOldLoad},
      {"load.txt refuses its first block",
       [](FakePlatform& fake) { fake.FailOn("Write load.txt", 75); },
       not_found + ReportText("Path/File access error", "4250"), ""},
      {"the disk takes 100 bytes of the first block",
       [&](FakePlatform& fake) { fake.ShortWriteAt(writes[0], 100); },
       not_found + ReportText("Disk full", "4250"), reference_.load->substr(0, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = RunOn(files_, [&](FakePlatform& fake, TextSpace&) { c.fault(fake); });
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, c.console);
    EXPECT_EQ(run.load, c.load);
    EXPECT_EQ(run.leftovers, std::vector<std::string>());
  }
}

// The blocks after the first go out while other statements write their
// lines: in this fixture the second placeholder line, then the first and
// the second load line of a code found. A refused block is reported there,
// and "load.txt" keeps the blocks before it.
TEST_F(RunTest, ARefusedBlockIsReportedAtTheLineBeingWritten) {
  const std::vector<std::size_t> writes = LoadWrites();
  const struct {
    std::size_t block;
    const char* address;
  } cases[] = {{2, "4260"}, {3, "4180"}, {4, "4190"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block));
    ASSERT_LE(c.block, writes.size());
    const Outcome run = RunOn(files_, [&](FakePlatform& fake, TextSpace&) {
      fake.FailCall(writes[c.block - 1], failure::kPathFileAccessError);
    });
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_TRUE(run.out.ends_with(ReportText("Path/File access error", c.address))) << run.out;
    EXPECT_EQ(run.load, reference_.load->substr(0, kBlock * (c.block - 1)));
  }
}

// A file call that fails, or a write that the medium takes only in part.
struct Fault {
  std::size_t call = 0;      ///< the number of the first call it hits, from 1
  bool from_on = false;      ///< it also hits every later call
  int failure = 0;           ///< raised by the call; 0: a short write
  std::size_t accepted = 0;  ///< what a short write takes
};

std::string Describe(const Fault& fault, const std::vector<std::string>& calls) {
  std::string text = fault.failure != 0 ? "failure " + std::to_string(fault.failure)
                                        : "short write of " + std::to_string(fault.accepted);
  text += " at call " + std::to_string(fault.call) + " (" + calls.at(fault.call - 1) + ")";
  return fault.from_on ? text + " and every later call" : text;
}

// Whether `text` is `piece` once or more, and nothing else.
bool Repeats(std::string_view text, std::string_view piece) {
  if (text.empty() || text.size() % piece.size() != 0) return false;
  for (std::size_t at = 0; at < text.size(); at += piece.size()) {
    if (text.substr(at, piece.size()) != piece) return false;
  }
  return true;
}

class FaultSweep : public RunTest {
 protected:
  // What in `run`, made with `fault` on `files`, breaks a rule that holds
  // whatever the fault and wherever it hits:
  // - the run leaves nothing behind: the inputs unchanged, no file open,
  //   the keyboard watch stopped, no text kept, no other file made;
  // - a run that ends as done met no fault that it had to hear of (a read
  //   of the dump that the system refuses is no end of the dump): it is the
  //   run without the fault;
  // - any other run reports the fault: the console shows what the run had
  //   shown by its last statement check, then the report, once for the
  //   fault and once for each close that fails after it, all at one place;
  //   after a fault at one call nothing more is opened or read;
  // - "load.txt" is as it was before the run, or holds the first lines of
  //   the normal output, as far as a break at the same check leaves them,
  //   cut within a line only when a write of it failed; when the fault hit
  //   none of its calls, it holds just what that break leaves.
  std::vector<std::string> Wrong(const Fault& fault, const Outcome& run, const Files& files) {
    std::vector<std::string> wrong = run.leftovers;
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) wrong.push_back(what);
    };
    // The calls the fault hit: any call it makes fail, a write it cuts.
    const auto hits = [&](std::size_t i) {
      const Call call = Parse(run.calls[i - 1]);
      return (fault.from_on ? i >= fault.call : i == fault.call) &&
             (fault.failure != 0 || (call.verb == "Write" && fault.accepted < call.size));
    };
    if (run.status == kExitDone) {
      for (std::size_t i = 1; i <= run.calls.size(); ++i) {
        expect(!hits(i), "done, though the fault hit call " + std::to_string(i) + " (" +
                             run.calls[i - 1] + ")");
      }
      expect(run.out == reference_.out, "console differs from the run without the fault");
      expect(run.load == reference_.load, "load.txt differs from the run without the fault");
      return wrong;
    }
    expect(run.status == kExitFailed, "status " + std::to_string(run.status));
    if (run.checks > reference_.checks) {
      wrong.push_back("more statement checks than without the fault");
      return wrong;
    }
    bool load_hit = false;
    bool load_write_hit = false;
    for (std::size_t i = 1; i <= run.calls.size(); ++i) {
      const Call call = Parse(run.calls[i - 1]);
      const bool hit = (fault.from_on ? i >= fault.call : i == fault.call) &&
                       (fault.failure != 0 || call.verb == "Write");
      if (hit && call.path == kLoad) {
        load_hit = true;
        if (call.verb == "Write") load_write_hit = true;
      }
      if (!fault.from_on && i > fault.call) {
        expect(call.verb == "Truncate" || call.verb == "Write" || call.verb == "Close",
               "call " + std::to_string(i) + " (" + run.calls[i - 1] + ") after the fault");
      }
    }
    const int reported = fault.failure != 0 ? fault.failure : failure::kDiskFull;
    const std::string shown = OutBefore(run.checks);
    const std::string report = Report(reported, run.place);
    const bool console_ok = run.out.starts_with(shown) &&
                            Repeats(std::string_view(run.out).substr(shown.size()), report);
    expect(console_ok, "console: " + Difference(run.out, shown + report));

    // "load.txt": as it was, or the first lines of the normal output, and
    // of those a break at the same check leaves.
    const std::optional<std::string>& broken = BreakAt(run.checks, files).load;
    const std::optional<std::string> before =
        files.count(kLoad) != 0 ? files.at(kLoad) : std::optional<std::string>();
    const bool untouched = run.load == before;
    const bool begun = run.load && broken && reference_.load->starts_with(*run.load) &&
                       broken->starts_with(*run.load);
    const bool whole_lines = run.load && (run.load->empty() || run.load->ends_with("\r\n"));
    expect(untouched || (begun && (whole_lines || load_write_hit)),
           "load.txt is not the first lines a break leaves: " + Ending(run.load));
    if (!load_hit) expect(run.load == broken, "load.txt: " + Difference(run.load, broken));
    return wrong;
  }
};

TEST_F(FaultSweep, EveryFileCallFailingOnceOrFromThereOn) {
  const int failures[] = {
      failure::kFileNotFound, failure::kDeviceIoError,    failure::kDiskFull,
      failure::kTooManyFiles, failure::kPermissionDenied, failure::kPathFileAccessError,
      failure::kPathNotFound, failure::kOutOfMemory,
  };
  std::vector<Fault> faults;
  for (std::size_t n = 1; n <= reference_.calls.size(); ++n) {
    for (bool from_on : {false, true}) {
      for (int number : failures) faults.push_back({n, from_on, number, 0});
      if (Parse(reference_.calls[n - 1]).verb != "Write") continue;
      for (std::size_t accepted : {0, 100}) faults.push_back({n, from_on, 0, accepted});
    }
  }
  std::size_t runs = 0;
  std::size_t wrong_runs = 0;
  std::map<std::size_t, std::set<Place>> places;  // by the call that failed
  for (bool old_load : {true, false}) {
    const Files files = old_load ? files_ : Inputs(kRecords, std::nullopt);
    for (const Fault& fault : faults) {
      const Outcome run = RunOn(files, [&](FakePlatform& fake, TextSpace&) {
        if (fault.failure == 0 && fault.from_on) fake.ShortWritesFrom(fault.call, fault.accepted);
        if (fault.failure == 0 && !fault.from_on) fake.ShortWriteAt(fault.call, fault.accepted);
        if (fault.failure != 0 && fault.from_on) fake.FailFrom(fault.call, fault.failure);
        if (fault.failure != 0 && !fault.from_on) fake.FailCall(fault.call, fault.failure);
      });
      ++runs;
      const std::vector<std::string> wrong = Wrong(fault, run, files);
      if (!wrong.empty() && ++wrong_runs <= 10) {
        ADD_FAILURE() << Describe(fault, reference_.calls)
                      << (old_load ? "" : ", no load.txt before") << ":\n"
                      << ::testing::PrintToString(wrong);
      }
      if (!fault.from_on && run.status == kExitFailed) places[fault.call].insert(run.place);
    }
  }
  std::printf("fault sweep: %zu runs, %zu wrong\n", runs, wrong_runs);
  EXPECT_EQ(wrong_runs, 0u);
  // A failing call is reported at one place, whatever the failure.
  for (const auto& [call, seen] : places) {
    EXPECT_EQ(seen.size(), 1u) << "call " << call << " (" << reference_.calls.at(call - 1) << ")";
  }
}

// Each console write echoed to a printer that refuses it (Ctrl+P at the
// first check, the console a terminal), the one way a console write fails
// for the run (standard output's own refusals are ignored by the platform):
// the run ends with the report at the statement that wrote, after the
// console line it showed, and the files are those a break at the same check
// leaves.
TEST_F(FaultSweep, EveryPrinterEchoRefused) {
  const auto echoing = [](FakePlatform& fake) {
    fake.stdout_terminal = true;
    fake.keys_at_take[1] = {Key::kCtrlP};
  };
  FakePlatform plain;
  plain.files = files_;
  echoing(plain);
  TextSpace plain_space;
  ASSERT_EQ(RunProgram(plain, plain_space), kExitDone);
  ASSERT_FALSE(plain.echoed_after.empty());
  const std::set<Place> console_places = {Place::kCorruptedMessage, Place::kNotFoundMessage,
                                          Place::kNotFoundCode};
  std::size_t runs = 0;
  std::size_t wrong_runs = 0;
  for (std::size_t n = 1; n <= plain.echoed_after.size(); ++n) {
    for (const int number : {failure::kDeviceTimeout, failure::kDeviceFault, failure::kOutOfPaper,
                             failure::kDeviceIoError}) {
      const Outcome run = RunOn(files_, [&](FakePlatform& fake, TextSpace&) {
        echoing(fake);
        fake.printer_failure = number;
        fake.printer_failure_from = n;
      });
      ++runs;
      std::string out;
      for (std::size_t i = 0; i < plain.echoed_after[n - 1]; ++i) out += plain.stdout_writes[i];
      out += Report(number, run.place);
      std::vector<std::string> wrong = run.leftovers;
      if (run.status != kExitFailed) wrong.push_back("status " + std::to_string(run.status));
      if (console_places.count(run.place) == 0) wrong.push_back("reported at no console write");
      if (run.out != out) wrong.push_back("console: " + Difference(run.out, out));
      const std::optional<std::string>& broken = BreakAt(run.checks).load;
      if (run.load != broken) wrong.push_back("load.txt: " + Difference(run.load, broken));
      if (!wrong.empty() && ++wrong_runs <= 10) {
        ADD_FAILURE() << "echo " << n << " refused with " << number << ":\n"
                      << ::testing::PrintToString(wrong);
      }
    }
  }
  std::printf("printer echo sweep: %zu runs, %zu wrong\n", runs, wrong_runs);
  EXPECT_EQ(wrong_runs, 0u);
}

TEST_F(FaultSweep, EveryTextRefused) {
  // The last check before the fill, the fill step's own.
  std::size_t fill_check = 0;
  for (std::size_t k = 1; k <= reference_.checks; ++k) {
    if (BreakAt(k).place == Place::kFill) fill_check = k;
  }
  ASSERT_GT(fill_check, 0u);
  std::size_t wrong_runs = 0;
  for (std::size_t n = 1; n <= reference_.texts; ++n) {
    const Outcome run =
        RunOn(files_, [n](FakePlatform&, TextSpace& space) { space.RefuseText(n); });
    std::vector<std::string> wrong = run.leftovers;
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) wrong.push_back(what);
    };
    // The checks made before text n was asked for.
    std::size_t checks = 0;
    while (checks < reference_.checks && BreakAt(checks + 1).texts < n) ++checks;
    // The checks of the fill: the one before it, and those of its block reads.
    if (checks == fill_check || (checks > 0 && BreakAt(checks).place == Place::kFillLine)) {
      // A record the fill cannot hold ends the fill; the run goes on with
      // the records before it.
      const int held = static_cast<int>(n - BreakAt(fill_check).texts) - 1;
      const Outcome& expected = CutRun(held);
      expect(run.status == kExitDone, "status " + std::to_string(run.status));
      expect(run.fill_index == held + 1, "fill ended at " + std::to_string(run.fill_index));
      expect(run.out == expected.out,
             "console differs from the run on " + std::to_string(held) + " records");
      expect(run.load == expected.load,
             "load.txt differs from the run on " + std::to_string(held) + " records");
    } else {
      expect(run.status == kExitFailed, "status " + std::to_string(run.status));
      expect(run.checks == checks, "checks made: " + std::to_string(run.checks));
      const std::string out = OutBefore(checks) + Report(failure::kOutOfStringSpace, run.place);
      expect(run.out == out, "console: " + Difference(run.out, out));
      expect(run.load == BreakAt(checks).load,
             "load.txt: " + Difference(run.load, BreakAt(checks).load));
    }
    if (!wrong.empty() && ++wrong_runs <= 10) {
      ADD_FAILURE() << "text " << n << " refused:\n" << ::testing::PrintToString(wrong);
    }
  }
  std::printf("text space sweep: %zu runs, %zu wrong\n", reference_.texts, wrong_runs);
  EXPECT_EQ(wrong_runs, 0u);
}

TEST_F(RunTest, BreakAtEveryCheckLeavesWholeLines) {
  for (std::size_t k = 1; k <= reference_.checks; ++k) {
    SCOPED_TRACE("check " + std::to_string(k));
    const Outcome& run = BreakAt(k);
    EXPECT_EQ(run.status, kExitBreak);
    EXPECT_EQ(run.out.substr(run.out.size() - kBreak.size()), kBreak);
    EXPECT_EQ(run.leftovers, std::vector<std::string>());
    ASSERT_TRUE(run.load);
    if (*run.load != kOldLoad) {
      EXPECT_EQ(reference_.load->compare(0, run.load->size(), *run.load), 0);
      EXPECT_TRUE(run.load->empty() || run.load->substr(run.load->size() - 2) == "\r\n");
    }
  }
}

// SIGTERM, SIGHUP and SIGQUIT, by their numbers, at every check: the run
// ends there as a break would end it, but quietly, and then the process by
// the signal. The runs are on a terminal, where a break would wait for a
// key.
TEST_F(FaultSweep, EverySignalThatAsksTheProgramToEndAtEveryCheck) {
  std::size_t runs = 0;
  std::size_t wrong_runs = 0;
  for (bool old_load : {true, false}) {
    const Files files = old_load ? files_ : Inputs(kRecords, std::nullopt);
    const std::optional<std::string> before =
        old_load ? std::optional<std::string>(kOldLoad) : std::nullopt;
    for (const int signal : {15, 1, 3}) {
      for (std::size_t k = 1; k <= reference_.checks; ++k) {
        const Outcome run = RunOn(files, [&](FakePlatform& fake, TextSpace&) {
          fake.stdout_terminal = true;
          fake.stdin_terminal = true;
          fake.end_signal_at_take[k] = signal;
          fake.keys_at_await[1] = {Key::kOther};  // a key, were the key wait made
        });
        ++runs;
        std::vector<std::string> wrong = run.leftovers;  // the inputs unchanged among them
        auto expect = [&](bool ok, const std::string& what) {
          if (!ok) wrong.push_back(what);
        };
        expect(run.status == kExitBySignal + signal, "status " + std::to_string(run.status));
        expect(run.ended_by_signal == signal, "not ended by the signal");
        expect(run.checks == k, "checks made: " + std::to_string(run.checks));
        expect(run.key_waits == 0, "a key wait");
        // The console as the run had shown it, without "*Break*"; "load.txt"
        // as it was, or whole first lines: those a break there leaves.
        expect(run.out == OutBefore(k), "console: " + Difference(run.out, OutBefore(k)));
        const bool whole_lines = run.load && reference_.load->starts_with(*run.load) &&
                                 (run.load->empty() || run.load->ends_with("\r\n"));
        expect(run.load == before || whole_lines, "load.txt: " + Ending(run.load));
        const std::optional<std::string>& broken = BreakAt(k, files).load;
        expect(run.load == broken, "load.txt: " + Difference(run.load, broken));
        if (!wrong.empty() && ++wrong_runs <= 10) {
          ADD_FAILURE() << "signal " << signal << " at check " << k
                        << (old_load ? "" : ", no load.txt before") << ":\n"
                        << ::testing::PrintToString(wrong);
        }
      }
    }
  }
  std::printf("signal sweep: %zu runs, %zu wrong\n", runs, wrong_runs);
  EXPECT_EQ(wrong_runs, 0u);
}

// The fake whose one wait is cut short: file call `cut_call` (an open, a
// read or a write, cut by the fake itself once InterruptCall names it) or
// standard output's write `cut_write`, counting from 1, waits for the
// other party, and what cuts it arrives meanwhile: `keys` typed, or
// `signal`. The run takes them at the key check it makes after the cut.
class WaitingFake : public FakePlatform {
 public:
  std::size_t cut_call = 0;
  std::size_t cut_write = 0;
  std::vector<Key> keys;
  int signal = 0;

  /// What standard output had shown, and the file calls made before the
  /// cut call, once the run looked at what cut it; none before. Whether it
  /// looked at once, before any other file call or console write.
  std::optional<std::string> shown_at_cut;
  std::size_t calls_before_cut = 0;
  bool looked_at_once = false;

  void Cut(std::size_t n) {
    cut_call = n;
    InterruptCall(n);
  }

  std::size_t WriteStdout(std::string_view bytes) override {
    if (++writes_ != cut_write) return FakePlatform::WriteStdout(bytes);
    calls_before_cut = calls.size();
    writes_at_cut_ = stdout_writes.size();
    cut_ = true;
    return 0;  // nothing went out before the cut
  }

  void TakeKeys(std::vector<Key>& taken) override {
    if (cut_call != 0 && calls.size() >= cut_call && !cut_ && !shown_at_cut) {
      calls_before_cut = cut_call - 1;
      cut_ = true;
    }
    if (cut_) {
      cut_ = false;
      looked_at_once = cut_call != 0 ? calls.size() == cut_call
                                     : calls.size() == calls_before_cut &&
                                           stdout_writes.size() == writes_at_cut_;
      shown_at_cut = Stdout();
      pending_keys.insert(pending_keys.end(), keys.begin(), keys.end());
      if (signal != 0) end_signal_at_take[takes + 1] = signal;
    }
    FakePlatform::TakeKeys(taken);
  }

 private:
  std::size_t writes_ = 0;
  std::size_t writes_at_cut_ = 0;
  bool cut_ = false;  ///< cut, and not looked at yet
};

// Every call of a run that can wait for another party (the opens of the
// three files, every read, every write of "load.txt" and of standard
// output, on a terminal), cut short while it waits by a break, by each
// signal that asks the program to end, or by a hang-up. What cuts it takes
// effect there: a break shows "*Break*" after what the console had shown,
// then the key wait, and ends with 130; a signal ends the run quietly and
// then the process by the signal. After the cut nothing more is opened or
// read. "load.txt" is as it was when the cut came before its open, else
// whole first lines. A cut that brings nothing to take (a stop and a
// continue), or a pause and the key that ends it, leaves the run as it is
// without the cut.
TEST_F(FaultSweep, EveryWaitCutShortByABreakASignalOrAHangUp) {
  static const struct {
    const char* what;
    std::vector<Key> keys;  // typed while the call waits
    int signal;             // that asks the program to end; 0: none
    bool hang_up;           // the terminal is gone afterwards: no key can come
  } kCuts[] = {
      {"nothing", {}, 0, false},
      {"Ctrl+S, then a key", {Key::kCtrlS, Key::kOther}, 0, false},
      {"Ctrl+C", {Key::kCtrlC}, 0, false},
      {"Ctrl+\\ or SIGINT", {Key::kCtrlBreak}, 0, false},
      {"SIGTERM", {}, 15, false},
      {"SIGHUP", {}, 1, false},
      {"SIGQUIT", {}, 3, false},
      {"a hang-up, with its SIGHUP", {}, 1, true},
      {"Ctrl+C, then a hang-up", {Key::kCtrlC}, 0, true},
  };
  // "load.txt" a disk file, whose writes do not wait, with old contents or
  // none; or a FIFO, which starts empty.
  enum class Load { kOld, kNone, kFifo };
  const auto on_terminal = [](WaitingFake& fake, const Files& files, Load load) {
    fake.files = files;
    if (load == Load::kFifo) fake.streams.insert(kLoad);
    fake.stdout_terminal = true;
    fake.stdin_terminal = true;
  };
  std::size_t runs = 0;
  std::size_t wrong_runs = 0;
  for (const Load load : {Load::kOld, Load::kNone, Load::kFifo}) {
    const Files files = load == Load::kOld    ? files_
                        : load == Load::kNone ? Inputs(kRecords, std::nullopt)
                                              : Inputs(kRecords, "");
    const std::optional<std::string> before =
        files.count(kLoad) != 0 ? std::optional<std::string>(files.at(kLoad)) : std::nullopt;
    // The run without a cut, and what the key wait after a break shows.
    WaitingFake plain_fake;
    on_terminal(plain_fake, files, load);
    TextSpace plain_space;
    const Outcome plain = RunOn(plain_fake, files, plain_space);
    ASSERT_EQ(plain.status, kExitDone);
    WaitingFake broken_fake;
    on_terminal(broken_fake, files, load);
    broken_fake.keys_at_take[1] = {Key::kCtrlC};
    broken_fake.keys_at_await[1] = {Key::kOther};
    TextSpace broken_space;
    const std::string broken_out = RunOn(broken_fake, files, broken_space).out;
    ASSERT_TRUE(broken_out.starts_with(kBreak));
    const std::string key_wait = broken_out.substr(kBreak.size());
    ASSERT_NE(key_wait.find("Hit any key"), std::string::npos);

    // Each wait: a file call, or a write of standard output.
    std::vector<std::pair<std::size_t, std::size_t>> waits;
    for (std::size_t n = 1; n <= plain.calls.size(); ++n) {
      const Call made = Parse(plain.calls[n - 1]);
      const bool waits_here = made.verb == "OpenToRead" || made.verb == "OpenToWrite" ||
                              made.verb == "Read" || (made.verb == "Write" && load == Load::kFifo);
      if (waits_here) waits.emplace_back(n, 0);
    }
    for (std::size_t m = 1; m <= plain_fake.stdout_writes.size(); ++m) waits.emplace_back(0, m);
    std::set<std::string> opens_cut;
    for (const auto& [call, write] : waits) {
      if (call != 0 && plain.calls[call - 1].starts_with("Open")) {
        opens_cut.insert(plain.calls[call - 1]);
      }
      for (const auto& cut : kCuts) {
        WaitingFake fake;
        on_terminal(fake, files, load);
        if (call != 0) fake.Cut(call);
        fake.cut_write = write;
        fake.keys = cut.keys;
        fake.signal = cut.signal;
        if (!cut.hang_up) fake.keys_at_await[1] = {Key::kOther};  // a key, were the key wait made
        TextSpace space;
        const Outcome run = RunOn(fake, files, space);
        ++runs;
        std::vector<std::string> wrong = run.leftovers;  // the inputs unchanged among them
        auto expect = [&](bool ok, const std::string& what) {
          if (!ok) wrong.push_back(what);
        };
        const bool breaks = std::any_of(cut.keys.begin(), cut.keys.end(), [](Key key) {
          return key == Key::kCtrlC || key == Key::kCtrlBreak;
        });
        expect(fake.shown_at_cut.has_value(), "the cut was never looked at");
        expect(!fake.shown_at_cut || fake.looked_at_once, "the cut was looked at only later");
        if (!breaks && cut.signal == 0) {
          expect(run.status == kExitDone, "status " + std::to_string(run.status));
          expect(run.out == plain.out, "console: " + Difference(run.out, plain.out));
          expect(run.load == plain.load, "load.txt: " + Difference(run.load, plain.load));
        } else if (fake.shown_at_cut) {
          const int status = breaks ? kExitBreak : kExitBySignal + cut.signal;
          expect(run.status == status, "status " + std::to_string(run.status));
          expect(run.ended_by_signal == cut.signal,
                 "ended by signal " + std::to_string(run.ended_by_signal));
          expect(run.key_waits == (breaks ? 1 : 0), "key waits: " + std::to_string(run.key_waits));
          // The console: what it had shown, then only the break's lines.
          const std::string& shown = *fake.shown_at_cut;
          expect(plain.out.starts_with(shown),
                 "console before the cut: " + Difference(shown, plain.out.substr(0, shown.size())));
          const std::string out = breaks ? shown + std::string(kBreak) + key_wait : shown;
          expect(run.out == out, "console: " + Difference(run.out, out));
          // Nothing opened or read after the cut.
          bool opened = false;
          for (std::size_t i = 1; i <= run.calls.size(); ++i) {
            const Call made = Parse(run.calls[i - 1]);
            if (i <= fake.calls_before_cut) {
              opened = opened || run.calls[i - 1] == "OpenToWrite load.txt";
            } else if (i > fake.calls_before_cut + 1) {
              expect(made.verb == "Truncate" || made.verb == "Write" || made.verb == "Close",
                     "call " + std::to_string(i) + " (" + run.calls[i - 1] + ") after the cut");
            }
          }
          const bool whole_lines = run.load && plain.load->starts_with(*run.load) &&
                                   (run.load->empty() || run.load->ends_with("\r\n"));
          expect(opened ? whole_lines : run.load == before,
                 std::string(opened ? "load.txt not whole lines: " : "load.txt touched: ") +
                     Ending(run.load));
        }
        if (!wrong.empty() && ++wrong_runs <= 10) {
          ADD_FAILURE() << cut.what << " at "
                        << (call != 0 ? "call " + std::to_string(call) + " (" +
                                            plain.calls[call - 1] + ")"
                                      : "console write " + std::to_string(write))
                        << (load == Load::kOld    ? ""
                            : load == Load::kNone ? ", no load.txt before"
                                                  : ", load.txt a FIFO")
                        << ":\n"
                        << ::testing::PrintToString(wrong);
        }
      }
    }
    // The three opens that can wait are among the calls cut.
    EXPECT_EQ(opens_cut, (std::set<std::string>{"OpenToRead scan.out", "OpenToWrite load.txt",
                                                "OpenToRead TORVELD.INI"}));
  }
  std::printf("wait sweep: %zu runs, %zu wrong\n", runs, wrong_runs);
  EXPECT_EQ(wrong_runs, 0u);
}

TEST_F(RunTest, AStandardStreamOnOneOfTheRunsFilesEndsTheRunAtItsOpening) {
  static const struct {
    const char* out;  // the file standard output writes to; "": none
    const char* err;
    Place place;
    bool report_on_error;  // the report goes to standard error, else to output or nowhere
    bool reported;
  } cases[] = {
      {kLoad, "", Place::kOpenLoad, true, true},
      {kScan, "", Place::kOpenDump, true, true},
      {"", kSettings, Place::kOpenSettings, false, true},
      {kLoad, kScan, Place::kOpenDump, false, false},  // both are run's files: nowhere
      {kSettings, "log", Place::kOpenSettings, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(">") + c.out + " 2>" + c.err);
    FakePlatform fake;
    fake.files = files_;
    fake.stdout_file = c.out;
    fake.stderr_file = c.err;
    TextSpace space;
    {
      RunState run(fake, space);
      EXPECT_EQ(RunProgram(run), kExitFailed);
      EXPECT_EQ(run.place, c.place);
    }
    const std::string report = c.reported ? Report(failure::kFileAlreadyOpen, c.place) : "";
    EXPECT_EQ(fake.Stdout(), c.report_on_error ? "" : report);
    // The advice follows the report on standard error, which is then none
    // of the run's files.
    const std::string advice =
        AdviceLine(Failure(failure::kFileAlreadyOpen), c.place, kSystemWording);
    EXPECT_EQ(fake.stderr_bytes, c.report_on_error ? report + advice : "");
    for (const char* input : {kScan, kSettings}) EXPECT_EQ(fake.files[input], files_[input]);
    EXPECT_EQ(fake.open_files(), 0u);
  }
}

TEST_F(RunTest, AFailureWithoutAMessageIsReportedAsUnprintable) {
  for (int number : {1, 99, 255}) {
    SCOPED_TRACE(number);
    const Outcome run = RunOn(files_, [number](FakePlatform& fake, TextSpace&) {
      fake.FailOn("OpenToRead scan.out", number);
    });
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out.rfind("\r\nUnprintable error in line No line number in module BRINDLE4 at "
                            "address ",
                            0),
              0u);
    EXPECT_EQ(run.out, Report(number, run.place));
    EXPECT_EQ(run.load, kOldLoad);
  }
}

TEST_F(RunTest, AFailureWhileClosingAfterAReportIsReportedToo) {
  // A dump shorter than its header is reported before the trap; then
  // "load.txt" refuses to be closed, and "scan.out" is still closed.
  Files files = files_;
  files[kScan] = "header 1\r\nheader 2\r\n";
  const Outcome run =
      RunOn(files, [](FakePlatform& fake, TextSpace&) { fake.FailOn("Close load.txt", 57); });
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.out.rfind("\r\nInput past end of file in line ", 0), 0u);
  EXPECT_NE(run.out.find("\r\nDevice I/O error in line "), std::string::npos);
  EXPECT_EQ(run.out,
            Report(failure::kInputPastEnd, run.place) + Report(failure::kDeviceIoError, run.place));
  EXPECT_EQ(run.load, "");  // cut before its close was refused
  EXPECT_EQ(std::vector<std::string>(run.calls.end() - 3, run.calls.end()),
            (std::vector<std::string>{"Truncate load.txt", "Close load.txt", "Close scan.out"}));
  EXPECT_EQ(run.leftovers, std::vector<std::string>());
}

TEST_F(RunTest, PrinterThatFailsEndsTheRunWithAReport) {
  // Ctrl+P at the first check; the first console write (of a code not
  // found) then goes to a printer that is not ready.
  FakePlatform fake;
  fake.files = files_;
  fake.stdout_terminal = true;
  fake.keys_at_take[1] = {Key::kCtrlP};
  fake.printer_failure = 24;
  TextSpace space;
  EXPECT_EQ(RunProgram(fake, space), kExitFailed);
  EXPECT_NE(fake.Stdout().find("CODE NOT FOUND FOR \r\nDevice timeout in line "),
            std::string::npos);
  EXPECT_EQ(fake.open_files(), 0u);
  EXPECT_EQ(fake.awaits, 0u);  // standard input is not the terminal: no key wait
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
      fake.keys_at_take[1] = {Key::kCtrlP};
      fake.printer_failure = c.failure;
    } else {
      fake.FailOn(c.call, c.failure);
    }
    TextSpace space;
    EXPECT_EQ(RunProgram(fake, space), kExitFailed);
    EXPECT_NE(fake.Stdout().find("\r\n" + std::string(c.message) +
                                 " in line No line number in module BRINDLE4 at address " +
                                 c.address + "\r\n"),
              std::string::npos)
        << fake.Stdout();
  }
}

}  // namespace
}  // namespace brindle4
