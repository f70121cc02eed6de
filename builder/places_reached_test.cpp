// Where a run stands when its failure report is shown: for every place the
// manual lists, an input or an injected fault that makes a run fail there,
// with the report line it must end with; or, for a place that no run can
// reach, the reason. The two lists together are held to the manual's list,
// so a new place needs a row here.
//
// The runs are whole runs on the fake platform, on the usual files below
// changed as each row says. Two faults come on top of the fake's own: a text
// space with no room for the first text asked for after the check of a
// given statement, and a printer that fails at its nth write.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "builder/run_sequence.h"
#include "builder/run_sequence_for_tests.h"
#include "builder/run_state.h"
#include "builder/wording.h"
#include "platform/fake_platform.h"
#include "testing/scan_files.h"

namespace brindle4 {
namespace {

constexpr const char* kScan = "scan.out";
constexpr const char* kSettings = "TORVELD.INI";
constexpr const char* kLoad = "load.txt";

// The fake platform with the two faults of these runs. The text is refused
// from the statement check, which takes the keys through TakeKeys once the
// statement has marked its place.
class PlacesFake : public FakePlatform {
 public:
  /// The statement whose check is followed by a text that does not fit.
  std::optional<Place> refuse_text_after;
  /// The printer write, counted from 1, that raises `printer_failure`.
  int failing_printer_write = 1;

  /// The run's state and text space, set once the run is made.
  RunState* run = nullptr;
  TextSpace* space = nullptr;

  void TakeKeys(std::vector<Key>& keys) override {
    if (refuse_text_after && run->place == *refuse_text_after) {
      space->RefuseText(1);
      refuse_text_after.reset();
    }
    FakePlatform::TakeKeys(keys);
  }

  std::size_t WritePrinter(std::string_view bytes) override {
    if (++printer_writes_ < failing_printer_write) {
      printer += bytes;
      return bytes.size();
    }
    return FakePlatform::WritePrinter(bytes);
  }

 private:
  int printer_writes_ = 0;
};

// The usual run: CH01 found in record 1, CH99 in no record, the rest spare.
std::map<std::string, std::string> UsualFiles() {
  return {{kScan, Dump({Record(" 1 CH01"), Record(" 2 ZZ02"), "", "", ""})},
          {kSettings, Settings({"CH01", "CH99"})},
          {kLoad, "old contents\r\n"}};
}

// A run whose only code is `code`, found in a record that is the code
// itself when `found`.
void OnlyCode(PlacesFake& f, const std::string& code, bool found) {
  f.files[kScan] = Dump({found ? code : "", "", "", ""});
  f.files[kSettings] = Settings({code});
}

// The printer echo switched on at the first check, on a terminal, and the
// printer failing with `failure` at its `write`th write.
void EchoToAFailingPrinter(PlacesFake& f, int failure, int write = 1) {
  f.stdout_terminal = true;
  f.keys_at_take[1] = {Key::kCtrlP};
  f.printer_failure = failure;
  f.failing_printer_write = write;
}

void WrongMarker(PlacesFake& f) { f.files[kSettings] = Settings({"CH01"}, "3", "[AUTOROLL]"); }

// `text` as UTF-16LE with its byte-order mark.
std::string Utf16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

// A code of `length` bytes.
std::string CodeOf(std::size_t length) { return std::string(length, 'L'); }

struct Reached {
  const char* address;
  const char* message;
  const char* how;  ///< the input or the fault
  std::function<void(PlacesFake&)> prepare;
  /// The line on standard error that follows the report, after
  /// "brindle4: " and without its line end.
  const char* advice;
};

// In the order of a run. A load line or placeholder line is code + 37
// bytes with its line end, so a code of 475 bytes fills the first block of
// "load.txt" exactly: it is written as the second line begins.
const std::vector<Reached>& ReachedPlaces() {
  static const std::vector<Reached> rows = {
      {"0B7C:1010", "File not found", "no scan.out", [](PlacesFake& f) { f.files.erase(kScan); },
       "scan.out could not be opened (0B7C:1010). Run brindle4 in the directory that holds "
       "scan.out and TORVELD.INI."},
      {"0B7C:1020", "File already open", "load.txt another name of scan.out",
       [](PlacesFake& f) {
         f.files.erase(kLoad);
         f.links[kLoad] = kScan;
       },
       "load.txt is already open as another of the run's files (0B7C:1020). Send the console "
       "elsewhere, as brindle4 >brindle4.log, and make load.txt no link to an input."},
      {"0B7C:2010", "Input past end of file", "a dump of two lines",
       [](PlacesFake& f) { f.files[kScan] = "ONE\r\nTWO\r\n"; },
       "scan.out ended while its three header lines were read (0B7C:2010). A file whose lines end "
       "in LF alone reads as one line: save it with CR LF line ends."},
      {"0B7C:2040", "Path/File access error", "a dump saved as UTF-16",
       [](PlacesFake& f) { f.files[kScan] = Utf16(f.files[kScan]); },
       "scan.out is saved as UTF-16 (0B7C:2040). Save it again as plain text (ANSI, ASCII or "
       "UTF-8)."},
      {"0B7C:2020", "Device I/O error", "a dump whose second block, read by the fill, fails",
       [](PlacesFake& f) {
         std::vector<std::string> records(12, Record(" 1 CH01"));
         f.files[kScan] = Dump(records);
         f.FailCall(4, failure::kDeviceIoError);  // after the opens and the first block
       },
       "scan.out could not be read (0B7C:2020). Copy it to a sound disk and run again."},
      {"0B7C:3010", "File not found", "no TORVELD.INI",
       [](PlacesFake& f) { f.files.erase(kSettings); },
       "TORVELD.INI could not be opened (0B7C:3010). Run brindle4 in the directory that holds "
       "scan.out and TORVELD.INI."},
      {"0B7C:3020", "Input past end of file", "an empty TORVELD.INI",
       [](PlacesFake& f) { f.files[kSettings] = ""; },
       "TORVELD.INI ended while its first item was read (0B7C:3020). A file whose lines end in LF "
       "alone reads as one line: save it with CR LF line ends."},
      {"0B7C:30A0", "Path/File access error", "a TORVELD.INI saved as UTF-16",
       [](PlacesFake& f) { f.files[kSettings] = Utf16(f.files[kSettings]); },
       "TORVELD.INI is saved as UTF-16 (0B7C:30A0). Save it again as plain text (ANSI, ASCII or "
       "UTF-8)."},
      {"0B7C:3030", "Overflow", "second item 1E39",
       [](PlacesFake& f) { f.files[kSettings] = Settings({"CH01"}, "1E39"); },
       "the second item of TORVELD.INI is a number too large (0B7C:3030). Write a whole number "
       "there, as 3."},
      {"0B7C:3040", "Input past end of file", "a TORVELD.INI of two items",
       [](PlacesFake& f) { f.files[kSettings] = "TITLE\r\n1\r\n"; },
       "TORVELD.INI ended while its third item was read (0B7C:3040). A file whose lines end in LF "
       "alone reads as one line: save it with CR LF line ends."},
      {"0B7C:3050", "Out of string space", "no room for a text at the marker's comparison",
       [](PlacesFake& f) { f.refuse_text_after = Place::kMarkerTest; },
       "Out of string space while comparing the marker of TORVELD.INI (0B7C:3050). See FAILURES in "
       "man brindle4."},
      {"0B7C:3060", "Out of paper", "a wrong marker echoed to a printer out of paper",
       [](PlacesFake& f) {
         WrongMarker(f);
         EchoToAFailingPrinter(f, failure::kOutOfPaper);
       },
       "Out of paper while writing TORVELD.INI FILE CORRUPTED. (0B7C:3060). See FAILURES in man "
       "brindle4."},
      {"0B7C:3070", "Path/File access error", "a wrong marker, and the close of load.txt refused",
       [](PlacesFake& f) {
         WrongMarker(f);
         f.FailOn("Close load.txt", failure::kPathFileAccessError);
       },
       "Path/File access error while closing the files after TORVELD.INI FILE CORRUPTED. "
       "(0B7C:3070). See FAILURES in man brindle4."},
      {"0B7C:3080", "Input past end of file", "a TORVELD.INI of 55 codes",
       [](PlacesFake& f) {
         const std::string settings = Settings({});
         f.files[kSettings] = settings.substr(0, settings.rfind("SP-F56"));
       },
       "TORVELD.INI ended before its 56th code (0B7C:3080). It must hold 56 codes after [AUTOROLL "
       "CHANNELS], one to a line."},
      {"0B7C:3090", "Path/File access error", "the close of TORVELD.INI refused",
       [](PlacesFake& f) { f.FailOn("Close TORVELD.INI", failure::kPathFileAccessError); },
       "Path/File access error while closing TORVELD.INI (0B7C:3090). See FAILURES in man "
       "brindle4."},
      {"0B7C:4110", "Illegal function call", "the first code found in a record of 39 bytes",
       [](PlacesFake& f) {
         f.files[kScan] = Dump({Record(" 1 CH01").substr(0, 39), "", "", ""});
       },
       "a record of scan.out that holds a code ends before column 40 (0B7C:4110). Each record must "
       "reach column 40, whose flag orders the two halves."},
      {"0B7C:4130", "Out of string space", "no room for a text at the first half",
       [](PlacesFake& f) { f.refuse_text_after = Place::kFirstHalf; },
       "Out of string space while cutting the first half of a record (0B7C:4130). See FAILURES in "
       "man brindle4."},
      {"0B7C:4140", "Out of string space", "no room for a text at the second half",
       [](PlacesFake& f) { f.refuse_text_after = Place::kSecondHalf; },
       "Out of string space while cutting the second half of a record (0B7C:4140). See FAILURES in "
       "man brindle4."},
      {"0B7C:4150", "Out of string space",
       "no room for the zero field of a half that begins with a full stop",
       [](PlacesFake& f) {
         std::string record = Record(" 1 CH01");
         record[22 - 1] = '.';
         f.files[kScan] = Dump({record, "", "", ""});
         f.refuse_text_after = Place::kHalfFullStop;
       },
       "Out of string space while testing a half for its full stop (0B7C:4150). See FAILURES in "
       "man brindle4."},
      {"0B7C:4160", "Out of string space", "no room for a text at a half's bracket pair",
       [](PlacesFake& f) { f.refuse_text_after = Place::kHalfBracket; },
       "Out of string space while adding the brackets of a half (0B7C:4160). See FAILURES in man "
       "brindle4."},
      {"0B7C:4170", "Illegal function call", "a code of 32760 bytes found: with the leader, 32768",
       [](PlacesFake& f) { OnlyCode(f, CodeOf(32760), true); },
       "Illegal function call while joining a code and its leader (0B7C:4170). See FAILURES in man "
       "brindle4."},
      {"0B7C:4180", "Disk full", "a full disk, the first code found and of 476 bytes",
       [](PlacesFake& f) {
         OnlyCode(f, CodeOf(476), true);
         f.ShortWritesFrom(1, 0);
       },
       "the disk took only part of load.txt (0B7C:4180). Make room on the disk (or raise ulimit "
       "-f) and run again."},
      {"0B7C:4190", "Disk full", "a full disk, the first code found and of 475 bytes",
       [](PlacesFake& f) {
         OnlyCode(f, CodeOf(475), true);
         f.ShortWritesFrom(1, 0);
       },
       "the disk took only part of load.txt (0B7C:4190). Make room on the disk (or raise ulimit "
       "-f) and run again."},
      {"0B7C:4210", "Out of string space", "no room for a text at the test for SP-",
       [](PlacesFake& f) { f.refuse_text_after = Place::kSpareTest; },
       "Out of string space while testing a code for SP- (0B7C:4210). See FAILURES in man "
       "brindle4."},
      {"0B7C:4220", "Device timeout", "CODE NOT FOUND FOR echoed to a printer not ready",
       [](PlacesFake& f) { EchoToAFailingPrinter(f, failure::kDeviceTimeout); },
       "Device timeout while writing CODE NOT FOUND FOR (0B7C:4220). See FAILURES in man "
       "brindle4."},
      {"0B7C:4230", "Device fault", "the code not found echoed to a printer that fails then",
       [](PlacesFake& f) { EchoToAFailingPrinter(f, failure::kDeviceFault, 2); },
       "Device fault while writing a code not found (0B7C:4230). See FAILURES in man brindle4."},
      {"0B7C:4240", "Illegal function call",
       "a code of 32766 bytes not found: its placeholder line would be 32801",
       [](PlacesFake& f) { OnlyCode(f, CodeOf(32766), false); },
       "Illegal function call while making a placeholder line (0B7C:4240). See FAILURES in man "
       "brindle4."},
      {"0B7C:4250", "Disk full", "a full disk, the first code not found and of 476 bytes",
       [](PlacesFake& f) {
         OnlyCode(f, "SP-" + CodeOf(473), false);
         f.ShortWritesFrom(1, 0);
       },
       "the disk took only part of load.txt (0B7C:4250). Make room on the disk (or raise ulimit "
       "-f) and run again."},
      {"0B7C:4260", "Disk full", "a full disk, the first code not found and of 475 bytes",
       [](PlacesFake& f) {
         OnlyCode(f, "SP-" + CodeOf(472), false);
         f.ShortWritesFrom(1, 0);
       },
       "the disk took only part of load.txt (0B7C:4260). Make room on the disk (or raise ulimit "
       "-f) and run again."},
      {"0B7C:1090", "Path/File access error", "the close of load.txt refused at the end",
       [](PlacesFake& f) { f.FailOn("Close load.txt", failure::kPathFileAccessError); },
       "Path/File access error while closing scan.out and load.txt (0B7C:1090). See FAILURES in "
       "man brindle4."},
  };
  return rows;
}

struct Unreached {
  const char* address;
  const char* reason;
};

const Unreached kUnreached[] = {
    {"0B7C:1030", "the header skip only begins there; its reads fail at 0B7C:2010"},
    {"0B7C:1040", "the error trap is installed and the fill begins; its reads are 0B7C:2020"},
    {"0B7C:1050", "the usable count is arithmetic on the fill index"},
    {"0B7C:1060", "the settings only begin there; their statements fail at 0B7C:3010 on"},
    {"0B7C:1070", "the loop over the codes only begins there"},
    {"0B7C:1080", "a pass only calls the composer, whose statements fail at 0B7C:4010 on"},
    {"0B7C:2030", "the check after the fill ended: nothing is done there that can fail"},
    {"0B7C:4010", "the search compares bytes in place and stores no text"},
    {"0B7C:4120", "the order flag is arithmetic on the code of column 40"},
};

TEST(PlacesReachedTest, EachPlaceARunCanReachShowsItsReport) {
  for (const Reached& row : ReachedPlaces()) {
    SCOPED_TRACE(std::string(row.address) + ", " + row.how);
    PlacesFake fake;
    fake.files = UsualFiles();
    row.prepare(fake);
    TextSpace space;
    RunState run(fake, space);
    fake.run = &run;
    fake.space = &space;
    EXPECT_EQ(RunProgram(run), kExitFailed);
    const std::string out = fake.Stdout();
    const std::string report = Report(row.message, row.address);
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), report.size())), report) << out;
    // One line on standard error, after the report: word for word in
    // POSIX words; in Windows words, one CR LF line with the place.
    if (kSystemWording == Wording::kPosix) {
      EXPECT_EQ(fake.stderr_bytes, "brindle4: " + std::string(row.advice) + "\n");
    } else {
      const std::string& line = fake.stderr_bytes;
      EXPECT_TRUE(line.starts_with("brindle4: ")) << line;
      EXPECT_NE(line.find(std::string(" (") + row.address + "). "), std::string::npos) << line;
      EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
    }
  }
}

// The addresses of the manual's list of places.
std::set<std::string> PlacesInTheManual() {
  std::ifstream in(BRINDLE4_MANUAL, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << BRINDLE4_MANUAL;
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t list = page.find(".SS Places\n");
  EXPECT_NE(list, std::string::npos) << "no list of places in the manual";
  const std::string section = page.substr(list, page.find("\n.SH ", list) - list);
  const std::regex address("0B7C:[0-9A-F]{4}");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(section.begin(), section.end(), address);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

TEST(PlacesReachedTest, EveryPlaceIsReachedOrSaysWhyNot) {
  std::map<std::string, int> named;
  for (const Reached& row : ReachedPlaces()) ++named[row.address];
  for (const Unreached& place : kUnreached) ++named[place.address];
  const std::set<std::string> listed = PlacesInTheManual();
  for (const std::string& address : listed) {
    EXPECT_EQ(named[address], 1) << address << ": a row, or a reason why no run reaches it";
  }
  for (const auto& [address, count] : named) {
    EXPECT_EQ(listed.count(address), 1u) << address << " is not in the manual's list";
  }
}

}  // namespace
}  // namespace brindle4
