// Fuzz target: whole runs on the fake platform. The input is a control
// block, then the dump, the old "load.txt" and the settings file:
//
//   bytes  0-1    flags (kFailCall ... below)
//          2-3    the file call that fails, counted from 1
//          4      its failure number, 1 + byte % 255
//          5-6    the file call that is a short write
//          7-8    how many bytes that write accepts, modulo 512
//          9-10   the statement check that takes the first key request
//          11     the keys of the first request (low half) and the second
//                 (high half): 1 break, 2 pause, 4 printer echo, 8 a
//                 signal that asks the program to end
//          12-13  the statement check that takes the second key request
//          14-15  the text space's capacity, in units of 32 bytes
//          16     the terminal's column count, less 1
//          17     the printer's failure number, 1 + byte % 255
//          18-19  the length of the dump
//          20-21  the length of the old "load.txt"
//   then the dump, the old "load.txt", and the rest is the settings file.
//
// Each input is run twice: once as given and once without its faults and
// keys. Both runs must end cleanly: no handle open when the keyboard watch
// is removed or at the end, the status the console shows, the text space
// empty again, the inputs unchanged, and "load.txt" as it was when it was
// never opened or never cut, otherwise whole lines that begin the lines of
// the run without faults (a cut line only after a fault in a write to it).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/run_sequence.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake_platform.h"
#include "textio/report.h"
#include "textio/text.h"

namespace brindle4::fuzz {
namespace {

enum Flag : std::uint16_t {
  kFailCall = 1 << 0,
  kShortWrite = 1 << 1,
  kSmallSpace = 1 << 2,
  kLoadIsDevice = 1 << 3,
  kOldLoad = 1 << 4,
  kStdoutTerminal = 1 << 5,
  kStdinTerminal = 1 << 6,
  kPrinterFails = 1 << 7,
  kNoDump = 1 << 8,
  kNoSettings = 1 << 9,
  kKeys = 1 << 10,
};

constexpr const char* kDump = "scan.out";
constexpr const char* kSettings = "TORVELD.INI";
constexpr const char* kLoad = "load.txt";

struct Setup {
  std::uint16_t flags = 0;
  std::size_t fail_call = 0;
  int failure = 0;
  std::size_t short_call = 0;
  std::size_t accepted = 0;
  std::size_t takes[2] = {};
  std::vector<Key> keys[2];
  bool end_signal[2] = {};
  std::size_t capacity = TextSpace::kDefaultCapacity;
  int columns = 80;
  int printer_failure = 0;
  std::string dump;
  std::string old_load;
  std::string settings;

  bool Has(Flag flag) const { return (flags & flag) != 0; }
  /// The old "load.txt", when there is one before the run.
  std::optional<std::string> OldLoad() const {
    if (Has(kOldLoad) && !Has(kLoadIsDevice)) return old_load;
    return std::nullopt;
  }
};

/// The signal that asks the program to end, in these runs.
constexpr int kEndSignal = 15;

/// The keys of a request's bits, in the order printer echo, break, pause.
std::vector<Key> Keys(unsigned bits) {
  std::vector<Key> keys;
  if ((bits & 4) != 0) keys.push_back(Key::kCtrlP);
  if ((bits & 1) != 0) keys.push_back(Key::kCtrlC);
  if ((bits & 2) != 0) keys.push_back(Key::kCtrlS);
  return keys;
}

Setup ReadSetup(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  Setup setup;
  setup.flags = in.Word();
  setup.fail_call = in.Word() + std::size_t{1};
  setup.failure = 1 + in.Byte() % 255;
  setup.short_call = in.Word() + std::size_t{1};
  setup.accepted = in.Word() % 512;
  setup.takes[0] = in.Word() + std::size_t{1};
  const unsigned keys = in.Byte();
  setup.keys[0] = Keys(keys & 0xF);
  setup.keys[1] = Keys(keys >> 4);
  setup.end_signal[0] = (keys & 0x8) != 0;
  setup.end_signal[1] = (keys & 0x80) != 0;
  setup.takes[1] = in.Word() + std::size_t{1};
  const std::size_t capacity = std::size_t{in.Word()} * 32;
  if (setup.Has(kSmallSpace)) setup.capacity = capacity;
  setup.columns = 1 + in.Byte();
  setup.printer_failure = 1 + in.Byte() % 255;
  const std::size_t dump_length = in.Word();
  const std::size_t old_length = in.Word();
  setup.dump = in.Bytes(dump_length);
  setup.old_load = in.Bytes(old_length);
  setup.settings = in.Rest();
  return setup;
}

/// The fake platform holding the setup's files, with its faults and keys
/// when `faults` is set.
void Prepare(const Setup& setup, bool faults, FakePlatform& fake) {
  if (!setup.Has(kNoDump)) fake.files[kDump] = setup.dump;
  if (!setup.Has(kNoSettings)) fake.files[kSettings] = setup.settings;
  if (const auto old = setup.OldLoad()) fake.files[kLoad] = *old;
  if (setup.Has(kLoadIsDevice)) fake.devices.insert(kLoad);
  fake.stdout_terminal = setup.Has(kStdoutTerminal);
  fake.stdin_terminal = setup.Has(kStdinTerminal);
  fake.columns = setup.columns;
  if (!faults) return;
  if (setup.Has(kFailCall)) fake.FailCall(setup.fail_call, setup.failure);
  if (setup.Has(kShortWrite)) fake.ShortWriteAt(setup.short_call, setup.accepted);
  if (setup.Has(kKeys)) {
    // The later request wins where both fall on one check.
    for (int i : {0, 1}) {
      fake.keys_at_take[setup.takes[i]] = setup.keys[i];
      if (setup.end_signal[i]) fake.end_signal_at_take[setup.takes[i]] = kEndSignal;
    }
  }
  if (setup.Has(kPrinterFails)) fake.printer_failure = setup.printer_failure;
}

// --- The console.

bool EndsWithLineEnd(std::string_view write) {
  return write.size() >= 2 && write.substr(write.size() - 2) == "\r\n";
}

/// The write without the line ends that the fit rule and the terminal's
/// width put into it.
std::string WithoutLineEnds(std::string_view write) {
  std::string bytes;
  for (std::size_t i = 0; i < write.size(); ++i) {
    if (write.substr(i, 2) == "\r\n") {
      ++i;
    } else {
      bytes += write[i];
    }
  }
  return bytes;
}

/// Whether `write` shows `text`, written without a line end behind it.
bool Shows(std::string_view write, std::string_view text) {
  return !EndsWithLineEnd(write) && WithoutLineEnds(write) == text;
}

bool IsReportLine(std::string_view write) {
  if (EndsWithLineEnd(write)) return false;
  const std::string line = WithoutLineEnds(write);
  constexpr std::string_view kPlace = " in line No line number in module BRINDLE4 at address 0B7C:";
  const std::size_t at = line.find(kPlace);
  if (at == std::string::npos || line.size() != at + kPlace.size() + 4) return false;
  for (char c : std::string_view(line).substr(at + kPlace.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  const std::string_view message = std::string_view(line).substr(0, at);
  for (int number = 1; number <= 255; ++number) {
    if (FailureMessage(number) == message) return true;
  }
  return false;
}

/// Reads the console as the run writes it: "CODE NOT FOUND FOR " and a code
/// line for each code not found, "TORVELD.INI FILE CORRUPTED.", "*Break*",
/// the failure reports (several when closing fails too) and the key wait,
/// in that order; checks that the status and the key wait match it.
void CheckConsole(const FakePlatform& fake, int status) {
  const std::vector<std::string>& w = fake.stdout_writes;
  const auto three = [&](std::size_t i, auto middle) {
    return i + 2 < w.size() && w[i] == "\r\n" && middle(w[i + 1]) && w[i + 2] == "\r\n";
  };
  const auto report_at = [&](std::size_t i) { return three(i, IsReportLine); };
  const auto wait_at = [&](std::size_t i) {
    return three(i, [](std::string_view s) { return Shows(s, "Hit any key to return to system"); });
  };
  const auto is_break = [](std::string_view s) { return Shows(s, "*Break*"); };

  bool broke = false;
  bool reported = false;
  bool corrupted = false;
  bool waited = false;
  for (std::size_t i = 0; i < w.size();) {
    Check(!waited, "console: nothing after the key wait");
    if (report_at(i)) {
      reported = true;
      i += 3;
    } else if (wait_at(i)) {
      waited = true;
      i += 3;
    } else {
      Check(!reported, "console: only reports and the key wait after a report");
      Check(!broke, "console: only reports and the key wait after *Break*");
      if (is_break(w[i])) {
        broke = true;
        ++i;
        continue;
      }
      Check(!corrupted, "console: only *Break* or reports after the corrupted settings line");
      if (EndsWithLineEnd(w[i]) && WithoutLineEnds(w[i]) == "TORVELD.INI FILE CORRUPTED.") {
        corrupted = true;
        ++i;
        continue;
      }
      Check(Shows(w[i], "CODE NOT FOUND FOR "), "console: unexpected write");
      ++i;
      // The code's line, unless the run ended between the two writes.
      if (i < w.size() && !report_at(i) && !is_break(w[i])) {
        Check(EndsWithLineEnd(w[i]), "console: a code not found is a whole line");
        ++i;
      }
    }
  }
  const bool ended = fake.ended_by_signal != 0;
  Check(!ended || fake.ended_by_signal == kEndSignal, "ended by the signal that asked it");
  const int expected = ended                   ? kExitBySignal + kEndSignal
                       : broke                 ? kExitBreak
                       : reported || corrupted ? kExitFailed
                                               : kExitDone;
  Check(status == expected, "status matches the console");
  const bool wait_due =
      (broke || reported) && !ended && fake.stdout_terminal && fake.stdin_terminal;
  Check(!(broke && ended), "no *Break* when a signal ends the run");
  Check(waited == wait_due, "key wait exactly after a report or a break on a terminal");
  Check(fake.lingers == (waited ? 1 : 0), "one pause before the key wait");
  Check(fake.discards == (broke ? 1 : 0) + (waited ? 1 : 0),
        "keys discarded at the break and before the key wait");
}

// --- "load.txt".

/// The index in `calls` of the first call that is `call`, or npos.
std::size_t FindCall(const FakePlatform& fake, std::string_view call) {
  for (std::size_t i = 0; i < fake.calls.size(); ++i) {
    if (fake.calls[i] == call) return i;
  }
  return std::string::npos;
}

/// Whether call `n` (from 1) was made and is a write to "load.txt"; with
/// `accepted`, one that asked for more bytes than that.
bool IsLoadWrite(const FakePlatform& fake, std::size_t n, std::optional<std::size_t> accepted) {
  if (n == 0 || n > fake.calls.size()) return false;
  constexpr std::string_view kWrite = "Write load.txt ";
  const std::string& call = fake.calls[n - 1];
  if (call.compare(0, kWrite.size(), kWrite) != 0) return false;
  return !accepted || std::stoul(call.substr(kWrite.size())) > *accepted;
}

void CheckLoad(const Setup& setup, bool faults, const FakePlatform& fake,
               const std::string& normal) {
  const auto found = fake.files.find(kLoad);
  const std::optional<std::string> load =
      found == fake.files.end() ? std::nullopt : std::optional(found->second);

  const bool failed = faults && setup.Has(kFailCall) && setup.fail_call <= fake.calls.size();
  const auto made = [&](std::string_view call) {
    const std::size_t at = FindCall(fake, call);
    return at != std::string::npos && !(failed && setup.fail_call == at + 1);
  };
  const bool opened = made("OpenToWrite load.txt");
  const bool cut = made("Truncate load.txt");
  const bool write_fault =
      (failed && IsLoadWrite(fake, setup.fail_call, std::nullopt)) ||
      (faults && setup.Has(kShortWrite) && IsLoadWrite(fake, setup.short_call, setup.accepted));

  if (!opened) {
    Check(load == setup.OldLoad(), "load.txt unchanged when never opened");
    return;
  }
  Check(load.has_value(), "load.txt exists once opened");
  if (!setup.Has(kLoadIsDevice) && !cut) {
    Check(*load == setup.OldLoad().value_or(""), "load.txt keeps its contents until cut");
    return;
  }
  // A read of the dump that fails is reported, never taken for its end, so
  // the lines are never those of fewer records.
  Check(normal.compare(0, load->size(), *load) == 0 && load->size() <= normal.size(),
        "load.txt begins the lines of the run without faults");
  Check(load->empty() || EndsWithLineEnd(*load) || write_fault,
        "load.txt holds whole lines unless a write to it failed");
}

// --- The run.

/// Runs the setup, with its faults when `faults` is set, checks the run
/// and returns what "load.txt" holds after it. `normal` is the load of the
/// run without faults.
std::string RunAndCheck(const Setup& setup, bool faults, const std::string& normal) {
  FakePlatform fake;
  Prepare(setup, faults, fake);
  TextSpace space(setup.capacity);
  const int status = RunProgram(fake, space);

  Check(status == kExitDone || status == kExitFailed || status == kExitBreak ||
            status == kExitBySignal + kEndSignal,
        "status 0, 1, 130 or 143");
  Check(space.used() == 0, "the text space is empty after the run");
  Check(fake.open_files() == 0, "no handle open after the run");
  Check(!fake.key_watch, "the keyboard watch is removed after the run");
  Check(fake.open_at_key_watch_stop.size() <= 1, "the keyboard watch is removed once");
  for (std::size_t open : fake.open_at_key_watch_stop) {
    Check(open == 0, "no handle open when the keyboard watch is removed");
  }
  Check(setup.Has(kNoDump) ? fake.files.count(kDump) == 0 : fake.files.at(kDump) == setup.dump,
        "scan.out unchanged");
  Check(setup.Has(kNoSettings) ? fake.files.count(kSettings) == 0
                               : fake.files.at(kSettings) == setup.settings,
        "TORVELD.INI unchanged");
  for (const auto& [path, bytes] : fake.files) {
    Check(path == kDump || path == kSettings || path == kLoad, "no other file made");
  }
  CheckConsole(fake, status);
  const auto load = fake.files.find(kLoad);
  const std::string own = load == fake.files.end() ? std::string() : load->second;
  CheckLoad(setup, faults, fake, faults ? normal : own);
  return own;
}

}  // namespace
}  // namespace brindle4::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brindle4::fuzz;
  const Setup setup = ReadSetup(data, size);
  const std::string normal = RunAndCheck(setup, false, {});
  RunAndCheck(setup, true, normal);
  return 0;
}
