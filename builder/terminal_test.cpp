// Runs the built program on a pseudo-terminal: the key wait after a report,
// the break, pause and printer-echo keys, the screen's width and glyphs, and
// the terminal's mode put back on every way out.
//
// Three things keep these tests deterministic. Keys typed before the program
// starts (with the terminal in a mode in which they wait as bytes) are taken
// up at its first statement check. When the test stops reading the
// terminal, the program's console writes block once the terminal's buffer is
// full, which holds the run in the middle of its work until the test has
// typed its key. And a run can hold the program as it begins its pause or
// its wait for a key, until the test has done what it must do there. What
// the program is blocked in is read from /proc/PID/syscall; no test waits a
// fixed time. A test that cannot see or hold the program skips, and fails
// under CI.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "builder/run_sequence.h"
#include "platform/posix_platform.h"
#include "testing/code_page_437.h"
#include "testing/scan_files.h"
#include "testing/terminal_session.h"
#include "testing/test_support.h"

namespace brindle4 {
namespace {

using terminal_testing::CookedMode;
using terminal_testing::HeldCall;
using terminal_testing::RunOptions;
using terminal_testing::SameMode;
using terminal_testing::TerminalRun;
using terminal_testing::TypeAheadMode;

constexpr const char* kBinary = BRINDLE4_BINARY;
// A build of the program whose printer is the file kPrinterFile in the
// current directory.
constexpr const char* kPrinterBinary = BRINDLE4_TEST_PRINTER_BINARY;
constexpr const char* kPrinterFile = BRINDLE4_TEST_PRINTER;

// A dump whose two records hold none of the codes used here.
std::string TwoRecordDump() { return Dump({Record(" 1 ZZ01"), Record(" 2 ZZ02")}); }

// The load file for `codes`, all not found, then the spare codes.
std::string Load(const std::vector<std::string>& codes) {
  std::string load;
  for (const std::string& code : codes) load += Placeholders(code);
  return load + Fillers(static_cast<int>(codes.size()) + 1);
}

// A code of `length` characters: "L", then letters.
std::string CodeOfLength(std::size_t length) {
  std::string code = "L";
  while (code.size() < length) code += static_cast<char>('A' + code.size() % 26);
  return code.substr(0, length);
}

// The report of a missing "scan.out", as the terminal shows it.
const std::string kMissingDumpReport = Report("File not found", "0B7C:1010");
// Its line on standard error, which comes after it, before the key wait.
const std::string kMissingDumpAdvice =
    "brindle4: scan.out could not be opened: No such file or directory (0B7C:1010). Run brindle4 "
    "in the directory that holds scan.out and TORVELD.INI.\n";

class TerminalTest : public ::testing::Test {
 protected:
  RunOptions Options(termios mode = CookedMode()) const {
    RunOptions options;
    options.binary = kBinary;
    options.directory = dir_.path();
    options.mode = mode;
    return options;
  }

  // A fresh run's files: the dump and the settings, nothing else.
  void WriteRun(const std::vector<std::string>& codes) {
    dir_.Clear();
    dir_.Write("scan.out", TwoRecordDump());
    dir_.Write("TORVELD.INI", Settings(codes));
  }

  // Checks that the terminal is as it was before the run: its mode, and the
  // status flags and SIGIO owner of the open file that the program shared.
  static void ExpectPutBack(const TerminalRun& run) {
    EXPECT_TRUE(SameMode(run.Mode(), run.ModeAtStart()));
    EXPECT_EQ(run.StatusFlags(), run.StatusFlagsAtStart());
    EXPECT_EQ(run.SignalOwner(), run.SignalOwnerAtStart());
  }

  ScratchDirectory dir_;
};

// The program's mode while a run is watching the keyboard, as seen from a
// mode `found` in which it started.
void ExpectProgramMode(const termios& now, const termios& found) {
  EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(now.c_iflag & IXON, 0u);
  EXPECT_EQ(now.c_cc[VMIN], 0);
  EXPECT_EQ(now.c_cc[VTIME], 0);
  EXPECT_EQ(now.c_oflag, found.c_oflag);  // output as it was
}

#define SKIP_WITHOUT_SYSTEM_CALLS(run) \
  if (!(run).CanSeeSystemCalls())      \
  SKIP_OR_FAIL_UNDER_CI("this system does not show /proc/PID/syscall")
#define SKIP_WITHOUT_HELD_CALLS(run) \
  if (!(run).CanHoldCalls())         \
  SKIP_OR_FAIL_UNDER_CI("this system cannot hold a call (no seccomp listener)")

// --- The key wait -----------------------------------------------------------

TEST_F(TerminalTest, MissingDumpIsReportedThenOneKeyIsAwaitedWithoutEcho) {
  TerminalRun run(Options());
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  const termios found = run.ModeAtStart();

  ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output();
  ASSERT_TRUE(run.AwaitWaitingForKey());
  const std::string before_key = run.output();
  ASSERT_GE(before_key.size(), kPrompt.size());
  EXPECT_EQ(before_key.substr(0, before_key.size() - kPrompt.size()),
            kMissingDumpReport + kMissingDumpAdvice)
      << before_key;
  EXPECT_EQ(before_key.substr(before_key.size() - kPrompt.size()), kPrompt);
  ExpectProgramMode(run.Mode(), found);

  run.Type("x");
  EXPECT_EQ(run.Finish(), kExitFailed);
  EXPECT_EQ(run.output(), before_key + "\r\n");  // the key is not echoed
  ExpectPutBack(run);
  EXPECT_FALSE(dir_.Exists("load.txt"));
}

// Stops the program where it waits and continues it: the wait is cut short
// by the signals, which leaves errno at EINTR, and made again.
void StopAndContinue(TerminalRun& run) {
  ASSERT_EQ(kill(run.pid(), SIGTSTP), 0);
  ASSERT_TRUE(run.AwaitStopped());
  ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
  ASSERT_TRUE(run.AwaitWaitingForKey());
}

// A wait that succeeds right after one cut short: the wait that brings the
// Esc key in ends with input, and the short wait for the rest of a sequence
// ends with none, which makes the Esc a key of its own.
TEST_F(TerminalTest, EscAloneAfterAStopAndAContinueEndsTheKeyWait) {
  TerminalRun run(Options());
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output();
  ASSERT_TRUE(run.AwaitWaitingForKey());
  const std::string before_key = run.output();
  StopAndContinue(run);
  run.Type("\x1b");
  EXPECT_EQ(run.Finish(), kExitFailed);
  EXPECT_EQ(run.output(), before_key + "\r\n");
  ExpectPutBack(run);
}

TEST_F(TerminalTest, KeysPressedDuringThePauseBeforeTheKeyWaitAreDiscarded) {
  RunOptions options = Options();
  options.hold = HeldCall::kSleep;
  TerminalRun run(options);
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_HELD_CALLS(run);
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  // Held as the pause begins, after the prompt.
  ASSERT_TRUE(run.AwaitHeld()) << "no pause before the key wait";
  ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output();
  EXPECT_EQ(run.output().substr(run.output().size() - kPrompt.size()), kPrompt);
  run.Type("y");
  ASSERT_TRUE(run.AwaitKeysWaiting(1));  // on the terminal, to be read
  run.Release();
  // Had the key been kept, the wait would have ended at once.
  ASSERT_TRUE(run.AwaitWaitingForKey());
  EXPECT_EQ(run.KeysWaiting(), 0);
  run.Type("x");
  EXPECT_EQ(run.Finish(), kExitFailed);
  EXPECT_EQ(run.output().substr(run.output().size() - kPrompt.size() - 2),
            std::string(kPrompt) + "\r\n");
  ExpectPutBack(run);
}

TEST_F(TerminalTest, InterruptFromOutsideEndsTheKeyWait) {
  static const struct {
    const char* what;
    bool with_dump;  // false: the report of a missing "scan.out"
    const char* typed_ahead;
    bool just_as_it_begins;  // the interrupt comes after the look for one, before the wait
    int status;
  } cases[] = {
      {"after a report, during the wait", false, "", false, kExitFailed},
      {"after a report, just as the wait begins", false, "", true, kExitFailed},
      {"after a break, during the wait", true, "\x03", false, kExitBreak},
      {"after a break, just as the wait begins", true, "\x03", true, kExitBreak},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Clear();
    if (c.with_dump) WriteRun({"CH01"});
    RunOptions options = Options(TypeAheadMode());
    options.typed_ahead = c.typed_ahead;
    if (c.just_as_it_begins) options.hold = HeldCall::kKeyWait;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    SKIP_WITHOUT_SYSTEM_CALLS(run);
    if (c.just_as_it_begins) {
      SKIP_WITHOUT_HELD_CALLS(run);
      ASSERT_TRUE(run.AwaitHeld());
      ASSERT_EQ(kill(run.pid(), SIGINT), 0);
      ASSERT_TRUE(run.AwaitSignalMet(SIGINT));
      run.Release();
    } else {
      ASSERT_TRUE(run.AwaitWaitingForKey());
      ASSERT_EQ(kill(run.pid(), SIGINT), 0);
    }
    EXPECT_EQ(run.Finish(), c.status);
    ASSERT_GE(run.output().size(), kPrompt.size() + 2);
    EXPECT_EQ(run.output().substr(run.output().size() - kPrompt.size() - 2),
              std::string(kPrompt) + "\r\n");
    ExpectPutBack(run);
  }
}

// An alarm() that the caller set before it started the program, as a
// script's time limit does, survives the exec and goes off while the
// program is held in the key wait after a report: the program ends by
// SIGALRM, with the terminal put back. Two seconds are far more than the
// program takes to reach the key wait; it is held there until the alarm.
TEST_F(TerminalTest, AnAlarmSetBeforeTheStartEndsTheKeyWaitBySigalrm) {
  RunOptions options = Options();  // no "scan.out": the report, then the key wait
  options.hold = HeldCall::kKeyWait;
  options.alarm_seconds = 2;
  TerminalRun run(options);
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_HELD_CALLS(run);
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  ASSERT_TRUE(run.AwaitHeld()) << "no key wait before the alarm went off";
  ASSERT_TRUE(run.AwaitSignalMet(SIGALRM));
  run.Release();
  EXPECT_EQ(run.Finish(), 128 + SIGALRM);
  EXPECT_EQ(run.output(), kMissingDumpReport + kMissingDumpAdvice + std::string(kPrompt));
  ExpectPutBack(run);
  EXPECT_FALSE(dir_.Exists("load.txt"));
}

TEST_F(TerminalTest, NoKeyWaitUnlessBothStreamsAreTheTerminal) {
  static const struct {
    const char* what;
    bool stdin_from_null;
    const char* stdout_file;
  } cases[] = {
      {"standard output redirected", false, "console.txt"},
      {"standard input redirected", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Clear();
    RunOptions options = Options();
    options.stdin_from_null = c.stdin_from_null;
    options.stdout_file = c.stdout_file;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    // No key is typed: the run ends by itself.
    EXPECT_EQ(run.Finish(), kExitFailed);
    // The line on standard error, the terminal, follows the report.
    if (*c.stdout_file != '\0') {
      EXPECT_EQ(dir_.Read(c.stdout_file), kMissingDumpReport);
      EXPECT_EQ(run.output(), kMissingDumpAdvice);
    } else {
      EXPECT_EQ(run.output(), kMissingDumpReport + kMissingDumpAdvice);
    }
    ExpectPutBack(run);
  }
}

// --- The break key ------------------------------------------------------------

TEST_F(TerminalTest, BreakKeyDuringTheCodesEndsTheRunAfterAConsoleLine) {
  // 56 codes of 4000 characters, none found: far more console output than the
  // terminal holds, so the run blocks in a console write while nobody reads.
  constexpr std::size_t kWidth = 80;
  std::vector<std::string> codes;
  for (int i = 1; i <= 56; ++i) {
    std::string code = "C" + std::to_string(100 + i).substr(1);
    code += std::string(kWidth * 50 - code.size(), static_cast<char>('A' + i % 26));
    codes.push_back(code);
  }
  WriteRun(codes);
  // What each code's two console writes show: the prefix, then a line end
  // (the code does not fit), the code in lines of 80, a line end.
  std::vector<std::string> code_lines;
  for (const std::string& code : codes) {
    std::string shown = "\r\n";
    for (std::size_t at = 0; at < code.size(); at += kWidth) {
      if (at > 0) shown += "\r\n";
      shown += code.substr(at, kWidth);
    }
    code_lines.push_back(shown + "\r\n");
  }

  TerminalRun run(Options());
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  ASSERT_TRUE(run.AwaitBlockedWriting());
  // The key's SIGIO cuts the wait for room short: the break is taken there,
  // and the rest of that console write is left.
  run.Type("\x03");
  ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output().substr(0, 200);
  ASSERT_TRUE(run.AwaitWaitingForKey());
  run.Type("x");
  EXPECT_EQ(run.Finish(), kExitBreak);

  const std::string& shown = run.output();
  const std::size_t at = shown.find("*Break*");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(shown.substr(at), "*Break*" + std::string(kPrompt) + "\r\n");
  // "*Break*" follows directly on the bytes of the console write that was
  // waiting: after k whole code messages and part of the next.
  const std::string before = shown.substr(0, at);
  std::string whole;
  int messages = 0;
  for (int k = 0; k < 56; ++k) {
    const std::string message = std::string(kNotFoundPrefix) + code_lines[k];
    if ((whole + message).size() > before.size()) break;
    whole += message;
    messages = k + 1;
  }
  ASSERT_TRUE((whole + std::string(kNotFoundPrefix) + code_lines[messages]).starts_with(before))
      << "not a part of the console";
  EXPECT_GE(messages, 1);
  EXPECT_LT(messages, 56);
  // Whole lines only: the placeholders of the codes done; a code whose
  // message is whole but whose lines were not written yet has none.
  const auto placeholders = [&](int count) {
    std::string lines;
    for (int k = 0; k < count; ++k) lines += Placeholders(codes[k]);
    return lines;
  };
  const std::string load = dir_.Read("load.txt");
  EXPECT_TRUE(load == placeholders(messages) || load == placeholders(messages - 1))
      << load.size() << " bytes";
  ExpectPutBack(run);
}

TEST_F(TerminalTest, BreakKeyTypedAheadDiscardsTheKeysBehindIt) {
  WriteRun({"CH01"});
  RunOptions options = Options(TypeAheadMode());
  options.typed_ahead = "\x03yz";
  TerminalRun run(options);
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  // "y" and "z" were discarded with the break: they do not end the key wait.
  ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output();
  ASSERT_TRUE(run.AwaitWaitingForKey());
  EXPECT_EQ(run.output(), "*Break*" + std::string(kPrompt));
  run.Type("x");
  EXPECT_EQ(run.Finish(), kExitBreak);
  EXPECT_EQ(run.output(), "*Break*" + std::string(kPrompt) + "\r\n");
  EXPECT_FALSE(dir_.Exists("load.txt"));  // the break came at the first check
  ExpectPutBack(run);
}

// --- The pause key ------------------------------------------------------------

TEST_F(TerminalTest, PauseKeyHoldsTheRunUntilAnotherKey) {
  static const struct {
    const char* what;
    const char* typed_ahead;
    bool holds;
  } cases[] = {
      {"the pause key", "\x13", true},
      {"the pause key twice", "\x13\x13", true},
      {"the pause key, then Insert", "\x13\x1b[2~", true},
      {"the pause key, then a letter", "\x13x", false},
      {"the pause key, then the break key: only the pause ends", "\x13\x03", false},
      {"the pause key, then an arrow key", "\x13\x1b[A", false},
      {"the pause key, then Esc", "\x13\x1b", false},
      {"the pause key, then Insert, then a letter", "\x13\x1b[2~x", false},
      {"the pause key, then Enter", "\x13\r", false},
      {"Ctrl+Z is only a key", "\x1a", false},
      {"other keys are discarded", "ab\x1b[2~\r", false},
  };
  const std::vector<std::string> codes = {"CH01", "CH02"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRun(codes);
    RunOptions options = Options(TypeAheadMode());
    options.typed_ahead = c.typed_ahead;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    if (c.holds) {
      SKIP_WITHOUT_SYSTEM_CALLS(run);
      // Held at the first check, before anything is opened or shown.
      ASSERT_TRUE(run.AwaitWaitingForKey());
      EXPECT_EQ(run.output(), "");
      EXPECT_FALSE(dir_.Exists("load.txt"));
      ExpectProgramMode(run.Mode(), run.ModeAtStart());
      run.Type("x");
    }
    EXPECT_EQ(run.Finish(), kExitDone);
    EXPECT_EQ(run.output(), NotFound("CH01") + NotFound("CH02"));
    EXPECT_EQ(dir_.Read("load.txt"), Load(codes));
    ExpectPutBack(run);
  }
}

// --- Signals ------------------------------------------------------------------

#ifndef BRINDLE4_SANITIZED
#error "the build says whether the program runs under the sanitizers"
#endif

TEST_F(TerminalTest, SignalsThatEndAHeldRunPutTheTerminalBack) {
  static const struct {
    int signal;
    bool ends_with_it;  // false: the sanitizers' handler of it ends the run their own way
  } cases[] = {
      {SIGTERM, true},
      {SIGHUP, true},
      {SIGQUIT, true},
      {SIGABRT, true},
      {SIGUSR1, true},
      {SIGUSR2, true},
      {SIGALRM, true},
      {SIGVTALRM, true},
      {SIGPROF, true},
      {SIGXCPU, true},
      {SIGRTMIN + 1, true},
      {SIGRTMAX, true},
      {SIGSEGV, !BRINDLE4_SANITIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    WriteRun({"CH01"});
    RunOptions options = Options(TypeAheadMode());
    options.typed_ahead = "\x13";
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    SKIP_WITHOUT_SYSTEM_CALLS(run);
    ASSERT_TRUE(run.AwaitWaitingForKey());
    ASSERT_EQ(kill(run.pid(), c.signal), 0);
    const int status = run.Finish();
    if (c.ends_with_it) {
      EXPECT_EQ(status, 128 + c.signal);
    } else {
      EXPECT_NE(status, kExitDone);
      EXPECT_NE(status, -1);
    }
    ExpectPutBack(run);
  }
}

// 56 codes of 4000 characters, none found: far more console output than the
// terminal holds, so that a run blocks in a console write while nobody
// reads, in the middle of the codes.
std::vector<std::string> LongCodes() {
  std::vector<std::string> codes;
  for (int i = 1; i <= 56; ++i) {
    std::string code = "C" + std::to_string(100 + i).substr(1);
    codes.push_back(code + std::string(4000 - code.size(), static_cast<char>('A' + i % 26)));
  }
  return codes;
}

// Whether `load` is whole placeholder lines of the first of `codes`.
bool WholeLinesOf(const std::vector<std::string>& codes, const std::string& load) {
  std::string lines;
  for (const std::string& code : codes) {
    if (lines == load) return true;
    lines += Placeholders(code);
  }
  return lines == load;
}

// SIGTERM, SIGHUP, SIGQUIT and the other signals whose default ends the
// program end the run: the files are closed on whole lines, as the break
// closes them, without "*Break*" and without the key wait, and the program
// then ends by the signal. A console write that waits for room gives way
// to the first signal at once.
TEST_F(TerminalTest, SignalsThatAskTheProgramToEndCloseTheFilesOnWholeLines) {
  static const struct {
    const char* what;
    int signal;
    bool hang_up;  // the terminal hangs up after the signal, as a closed window does
  } cases[] = {
      {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false},
      {"SIGQUIT", SIGQUIT, false}, {"SIGUSR1", SIGUSR1, false},
      {"SIGALRM", SIGALRM, false}, {"SIGHUP, then the hang-up", SIGHUP, true},
  };
  const std::vector<std::string> codes = LongCodes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRun(codes);
    RunOptions options = Options();
    options.hold = HeldCall::kConsoleWrite;
    TerminalRun run(options);  // the stand-in shell passes no SIGHUP on: only this one comes
    ASSERT_TRUE(run.ok()) << run.error();
    SKIP_WITHOUT_HELD_CALLS(run);
    SKIP_WITHOUT_SYSTEM_CALLS(run);
    // Held at a console line once some load lines are written.
    ASSERT_TRUE(run.AwaitHeld());
    auto nothing_written = [this] {
      return !dir_.Exists("load.txt") || dir_.Read("load.txt").empty();
    };
    for (int line = 1; line < 56 && nothing_written(); ++line) {
      run.LetOneGo();
      ASSERT_TRUE(run.AwaitHeld());
    }
    ASSERT_EQ(kill(run.pid(), c.signal), 0);
    // The held write gives way to the signal, and the run ends at once.
    EXPECT_EQ(run.AwaitBlockedIn({}), TerminalRun::Blocked::kEnded);
    if (c.hang_up) run.HangUp();
    run.Release();
    EXPECT_EQ(run.Finish(), 128 + c.signal);
    const std::string load = dir_.Read("load.txt");
    EXPECT_TRUE(WholeLinesOf(codes, load)) << load.size() << " bytes";
    EXPECT_FALSE(load.empty());  // the codes before the write were done
    if (!c.hang_up) {
      EXPECT_EQ(run.output().find("*Break*"), std::string::npos);
      EXPECT_EQ(run.output().find(kPrompt), std::string::npos);
      ExpectPutBack(run);
    } else {
      EXPECT_EQ(run.StatusFlags(), run.StatusFlagsAtStart());
      EXPECT_EQ(run.SignalOwner(), run.SignalOwnerAtStart());
    }
  }
}

// --- A terminal that does not take the program's output ---------------------

// The terminal's output stopped (an XOFF from a flow-controlled line) while
// the run waits for a writer of "scan.out", a FIFO, then the break key
// typed: "*Break*" waits for room, as whoever sits at the terminal may yet
// let it through. One SIGTERM ends the run there, by the signal, with no
// key wait: nothing more is written to the terminal.
TEST_F(TerminalTest, OneSignalEndsARunWhoseBreakWaitsOnAStoppedTerminal) {
  dir_.Clear();
  dir_.Write("TORVELD.INI", Settings({"CH01"}));
  dir_.Write("load.txt", kOldLoad);
  ASSERT_EQ(mkfifo(dir_.PathOf("scan.out").c_str(), 0644), 0);
  TerminalRun run(Options());
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  ASSERT_TRUE(run.AwaitWaitingForKey());  // the FIFO's input, which looks alike
  ASSERT_TRUE(run.StopOutput());
  run.Type("\x03");
  ASSERT_TRUE(run.AwaitBlockedWriting());
  ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
  EXPECT_EQ(run.AwaitBlockedIn({}), TerminalRun::Blocked::kEnded);
  ASSERT_TRUE(run.StartOutput());
  EXPECT_EQ(run.Finish(), 128 + SIGTERM);
  EXPECT_EQ(run.output().find(kPrompt), std::string::npos) << run.output();
  EXPECT_EQ(dir_.Read("load.txt"), kOldLoad);  // the dump's open never ended
  ExpectPutBack(run);
}

// A signal that asks the program to end while the run's last writes wait
// on a terminal that takes no output: the key wait after a break (its last
// line end) or a failure report (its next write). Once a signal asked the
// program to end, a terminal's writes no longer wait: one signal ends the
// program there, at once, by that signal.
TEST_F(TerminalTest, OneSignalEndsTheRunWhileItsLastWritesWaitOnAStoppedTerminal) {
  static const struct {
    const char* what;
    bool in_key_wait;  // after a break; false: while a report is written
  } cases[] = {
      {"the key wait's last line end after a break", true},
      {"the rest of the failure report", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Clear();  // no scan.out: a report, then the key wait
    if (c.in_key_wait) {
      dir_.Write("TORVELD.INI", Settings({"CH01"}));
      ASSERT_EQ(mkfifo(dir_.PathOf("scan.out").c_str(), 0644), 0);  // nobody writes it
    }
    RunOptions options = Options();
    if (!c.in_key_wait) options.hold = HeldCall::kConsoleWrite;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    SKIP_WITHOUT_SYSTEM_CALLS(run);
    if (c.in_key_wait) {
      ASSERT_TRUE(run.AwaitWaitingForKey());  // the FIFO's input, which looks alike
      run.Type("\x03");
      ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output();
      ASSERT_TRUE(run.AwaitWaitingForKey());
      ASSERT_TRUE(run.StopOutput());
    } else {
      SKIP_WITHOUT_HELD_CALLS(run);
      ASSERT_TRUE(run.AwaitHeld());  // the report's first write
      ASSERT_TRUE(run.StopOutput());
      run.Release();
      ASSERT_TRUE(run.AwaitBlockedWriting());
    }
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.AwaitBlockedIn({}), TerminalRun::Blocked::kEnded);
    ASSERT_TRUE(run.StartOutput());
    EXPECT_EQ(run.Finish(), 128 + SIGTERM);
    ExpectPutBack(run);
  }
}

// --- Endless inputs -------------------------------------------------------------

// "scan.out" that never ends: /dev/zero and a sparse file give a first
// header line of NUL bytes, read without end; a FIFO that nobody writes to
// waits. The break key, Ctrl+\ (the terminal's Ctrl+Break), an interrupt
// from outside and a signal that asks the program to end each reach the
// run there at once. An old "load.txt" is left as a break after the fill
// leaves it, emptied; the FIFO waits in its open, before "load.txt" is
// opened, and leaves it untouched.
TEST_F(TerminalTest, AnEndlessDumpIsBroken) {
  static const struct {
    const char* what;
    EndlessDump dump;
    std::string typed;  // typed in one write once the run reads the dump; empty: `signal` sent
    int signal;
  } cases[] = {
      {"/dev/zero, Ctrl+C", EndlessDump::kZeros, "\x03", 0},
      {"a sparse file, Ctrl+\\", EndlessDump::kSparse, "\x1c", 0},
      {"a FIFO, Ctrl+C", EndlessDump::kFifo, "\x03", 0},
      // More than one read of the keys takes: the Ctrl+C is in the second.
      {"a FIFO, 300 keys then Ctrl+C", EndlessDump::kFifo, std::string(300, 'k') + "\x03", 0},
      {"/dev/zero, SIGINT", EndlessDump::kZeros, "", SIGINT},
      {"a FIFO, SIGINT", EndlessDump::kFifo, "", SIGINT},
      {"/dev/zero, SIGTERM", EndlessDump::kZeros, "", SIGTERM},
      {"a sparse file, SIGHUP", EndlessDump::kSparse, "", SIGHUP},
      {"a FIFO, SIGQUIT", EndlessDump::kFifo, "", SIGQUIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Clear();
    dir_.Write("TORVELD.INI", Settings({"CH01"}));
    dir_.Write("load.txt", kOldLoad);
    const int writer = MakeEndlessDump(dir_.PathOf("scan.out"), c.dump);
    TerminalRun run(Options());
    ASSERT_TRUE(run.ok()) << run.error();
    SKIP_WITHOUT_SYSTEM_CALLS(run);
    // Reading the dump: waiting for the FIFO's input, or a megabyte in.
    if (c.dump == EndlessDump::kFifo) {
      ASSERT_TRUE(run.AwaitWaitingForKey());
    } else {
      ASSERT_TRUE(run.AwaitBytesRead(1 << 20));
    }
    const bool breaks = c.signal == 0 || c.signal == SIGINT;
    if (!c.typed.empty()) {
      run.Type(c.typed);
    } else {
      ASSERT_EQ(kill(run.pid(), c.signal), 0);
    }
    if (breaks) {
      ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output();
      ASSERT_TRUE(run.AwaitWaitingForKey());
      run.Type("x");
    }
    EXPECT_EQ(run.Finish(), breaks ? kExitBreak : 128 + c.signal);
    EXPECT_EQ(run.output(), breaks ? "*Break*" + std::string(kPrompt) + "\r\n" : "");
    EXPECT_EQ(dir_.Read("load.txt"), c.dump == EndlessDump::kFifo ? kOldLoad : "");
    ExpectPutBack(run);
    if (writer >= 0) close(writer);
  }
}

// A wait that succeeds right after one cut short: "scan.out" a FIFO whose
// writer has written nothing yet, the program stopped and continued while
// it waits for the FIFO's input, then the dump written.
TEST_F(TerminalTest, AFifoDumpWrittenAfterAStopAndAContinueIsRead) {
  dir_.Clear();
  dir_.Write("TORVELD.INI", Settings({"CH01"}));
  const int writer = MakeEndlessDump(dir_.PathOf("scan.out"), EndlessDump::kFifo);
  ASSERT_GE(writer, 0);
  TerminalRun run(Options());
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  ASSERT_TRUE(run.AwaitWaitingForKey());
  StopAndContinue(run);
  const std::string dump = TwoRecordDump();
  ASSERT_EQ(write(writer, dump.data(), dump.size()), static_cast<ssize_t>(dump.size()));
  close(writer);
  EXPECT_EQ(run.Finish(), kExitDone);
  EXPECT_EQ(run.output(), NotFound("CH01"));
  EXPECT_EQ(dir_.Read("load.txt"), Load({"CH01"}));
  ExpectPutBack(run);
}

// --- Waits for the other end of a FIFO ---------------------------------------

// 56 codes of 200 characters, none found: load lines shorter than a block,
// more of them than a one-page pipe holds.
std::vector<std::string> FifoCodes() {
  std::vector<std::string> codes;
  for (int i = 1; i <= 56; ++i) codes.push_back(std::string(200, static_cast<char>('A' + i % 26)));
  return codes;
}

// Whether `load` is whole first lines of the load file of `codes`.
bool WholeFirstLines(const std::vector<std::string>& codes, const std::string& load) {
  return Load(codes).starts_with(load) && (load.empty() || load.ends_with("\r\n"));
}

// One of the run's files is a FIFO whose other end never comes, or stops:
// the run waits in the open, a read or a write. The break key typed on the
// terminal (Ctrl+C or Ctrl+\) or a SIGTERM takes it there: a break shows
// "*Break*" and the key wait, then ends with 130; SIGTERM ends it quietly,
// by the signal. "scan.out" waits in its open, before "load.txt" is opened:
// an old "load.txt" is left untouched. "TORVELD.INI" waits after that
// open: "load.txt" holds whole lines. The inputs are unchanged.
TEST_F(TerminalTest, AWaitForTheOtherEndOfAFifoGivesWayToTheBreakKeyAndToSigterm) {
  using Blocked = TerminalRun::Blocked;
  enum class Fifo { kDump, kSettings, kLoadNoReader, kLoadReaderStops };
  static constexpr struct {
    const char* what;
    Fifo fifo;
    const char* name;
    Blocked waits_in;
  } kFifos[] = {
      {"scan.out with no writer", Fifo::kDump, "scan.out", Blocked::kWaitingForInput},
      {"TORVELD.INI with no writer", Fifo::kSettings, "TORVELD.INI", Blocked::kWaitingForInput},
      {"load.txt with no reader", Fifo::kLoadNoReader, "load.txt", Blocked::kOpening},
      {"load.txt whose reader stops", Fifo::kLoadReaderStops, "load.txt", Blocked::kWaitingForRoom},
  };
  static constexpr struct {
    const char* what;
    const char* typed;  // null: the signal sent
    int signal;
  } kEnds[] = {{"Ctrl+C", "\x03", 0}, {"Ctrl+\\", "\x1c", 0}, {"SIGTERM", nullptr, SIGTERM}};
  const std::vector<std::string> codes = FifoCodes();
  const std::string dump = TwoRecordDump();
  const std::string settings = Settings(codes);
  for (const auto& f : kFifos) {
    for (const auto& e : kEnds) {
      SCOPED_TRACE(std::string(f.what) + ", " + e.what);
      dir_.Clear();
      if (f.fifo != Fifo::kDump) dir_.Write("scan.out", dump);
      if (f.fifo != Fifo::kSettings) dir_.Write("TORVELD.INI", settings);
      if (f.fifo == Fifo::kDump) dir_.Write("load.txt", kOldLoad);
      ASSERT_EQ(mkfifo(dir_.PathOf(f.name).c_str(), 0644), 0);
      // The reader that stops, held by the test with room for one page.
      int reader = -1;
      if (f.fifo == Fifo::kLoadReaderStops) {
        reader = open(dir_.PathOf(f.name).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
      }
      TerminalRun run(Options());
      ASSERT_TRUE(run.ok()) << run.error();
      SKIP_WITHOUT_SYSTEM_CALLS(run);
      // The console lines read meanwhile, so that only the FIFO holds the run.
      ASSERT_TRUE(run.ReadUntil([&](const std::string&) { return run.BlockedIn() == f.waits_in; }))
          << "blocked in " << static_cast<int>(run.BlockedIn());
      if (e.typed != nullptr) {
        run.Type(e.typed);
        ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output();
        ASSERT_TRUE(run.AwaitWaitingForKey());
        run.Type("x");
      } else {
        ASSERT_EQ(kill(run.pid(), e.signal), 0);
      }
      EXPECT_EQ(run.Finish(), e.typed != nullptr ? kExitBreak : 128 + e.signal);
      const std::string& out = run.output();
      if (e.typed != nullptr) {
        EXPECT_TRUE(out.ends_with("*Break*" + std::string(kPrompt) + "\r\n")) << out;
      } else {
        EXPECT_EQ(out.find("*Break*"), std::string::npos);
        EXPECT_EQ(out.find(kPrompt), std::string::npos);
      }
      if (f.fifo == Fifo::kDump) {
        EXPECT_EQ(dir_.Read("load.txt"), kOldLoad);
      }
      if (f.fifo == Fifo::kSettings) {
        EXPECT_TRUE(WholeFirstLines(codes, dir_.Read("load.txt"))) << dir_.Read("load.txt");
      }
      if (reader >= 0) {
        std::string load;
        char buffer[4096];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) {
          load.append(buffer, static_cast<std::size_t>(n));
        }
        close(reader);
        EXPECT_FALSE(load.empty());
        EXPECT_TRUE(WholeFirstLines(codes, load)) << load.size() << " bytes";
      }
      if (f.fifo != Fifo::kDump) {
        EXPECT_EQ(dir_.Read("scan.out"), dump);
      }
      if (f.fifo != Fifo::kSettings) {
        EXPECT_EQ(dir_.Read("TORVELD.INI"), settings);
      }
      ExpectPutBack(run);
    }
  }
}

TEST_F(TerminalTest, StoppedRunLeavesTheTerminalAsFoundAndTakesItAgainOnContinue) {
  WriteRun({"CH01"});
  RunOptions options = Options(TypeAheadMode());
  options.typed_ahead = "\x13";
  TerminalRun run(options);
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  ASSERT_TRUE(run.AwaitWaitingForKey());

  ASSERT_EQ(kill(run.pid(), SIGTSTP), 0);
  ASSERT_TRUE(run.AwaitStopped());
  ExpectPutBack(run);

  ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
  ASSERT_TRUE(run.AwaitWaitingForKey());  // still held by the pause
  ExpectProgramMode(run.Mode(), run.ModeAtStart());
  run.Type("x");
  EXPECT_EQ(run.Finish(), kExitDone);
  EXPECT_EQ(run.output(), NotFound("CH01"));
  ExpectPutBack(run);
}

// --- A hang-up ----------------------------------------------------------------

// The terminal hangs up (its window is closed) while the program runs or
// waits, and no SIGHUP reaches the program: a shell that passes none on, or
// a program started under nohup. The program sees the terminal gone; it must
// end, not spin or hang, and finish the run it is in.
TEST_F(TerminalTest, TerminalHangUpEndsTheRun) {
  enum class Where {
    kKeyWait,       // in the key wait after a report
    kPause,         // held by the pause key
    kStoppedPause,  // held by the pause key, then stopped and continued after the hang-up
    kWriting,       // blocked in a console write, the terminal's buffer full
  };
  static const struct {
    const char* what;
    Where where;
    int status;
  } cases[] = {
      {"in the key wait after a report", Where::kKeyWait, kExitFailed},
      {"held by the pause key", Where::kPause, kExitDone},
      {"stopped while held by the pause key", Where::kStoppedPause, kExitDone},
      {"blocked writing to the terminal", Where::kWriting, kExitDone},
  };
  // Codes whose console lines outgrow the terminal's buffer.
  std::vector<std::string> long_codes;
  for (int i = 1; i <= 56; ++i) {
    long_codes.push_back("C" + std::to_string(100 + i).substr(1) + std::string(3000, 'A' + i % 26));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> codes;
    dir_.Clear();
    if (c.where == Where::kWriting) codes = long_codes;
    if (c.where != Where::kKeyWait) WriteRun(codes);
    RunOptions options = Options(TypeAheadMode());
    if (c.where == Where::kPause || c.where == Where::kStoppedPause) options.typed_ahead = "\x13";
    options.hangup_ignored = true;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    SKIP_WITHOUT_SYSTEM_CALLS(run);
    if (c.where == Where::kWriting) {
      ASSERT_TRUE(run.AwaitBlockedWriting());
    } else {
      ASSERT_TRUE(run.AwaitWaitingForKey());
    }
    if (c.where == Where::kStoppedPause) {
      ASSERT_EQ(kill(run.pid(), SIGTSTP), 0);
      ASSERT_TRUE(run.AwaitStopped());
    }
    run.HangUp();
    if (c.where == Where::kStoppedPause) {
      // What the system sends a stopped process group whose terminal is gone.
      ASSERT_EQ(kill(run.pid(), SIGHUP), 0);
      ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
    }
    EXPECT_EQ(run.Finish(), c.status);
    // The terminal's mode is gone with it; the open file that the program
    // shared is put back.
    EXPECT_EQ(run.StatusFlags(), run.StatusFlagsAtStart());
    EXPECT_EQ(run.SignalOwner(), run.SignalOwnerAtStart());
    if (c.where == Where::kKeyWait) {
      EXPECT_FALSE(dir_.Exists("load.txt"));
    } else {
      EXPECT_EQ(dir_.Read("load.txt"), Load(codes));
    }
  }
}

// --- The printer echo ---------------------------------------------------------

TEST_F(TerminalTest, PrinterEchoKeyEchoesTheConsoleLinesToThePrinter) {
  static const struct {
    const char* what;
    const char* typed_ahead;
    const char* stdout_file;
    bool echoed;
  } cases[] = {
      {"the printer-echo key", "\x10", "", true},
      {"pressed twice between two checks: one press", "\x10\x10", "", true},
      {"no key", "", "", false},
      {"standard output redirected", "\x10", "console.txt", false},
  };
  const std::vector<std::string> codes = {"CH01", "CH02", "CH03"};
  const std::string console = NotFound("CH01") + NotFound("CH02") + NotFound("CH03");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRun(codes);
    dir_.Write(kPrinterFile, "");  // the printer must exist: it is not created
    RunOptions options = Options(TypeAheadMode());
    options.binary = kPrinterBinary;
    options.typed_ahead = c.typed_ahead;
    options.stdout_file = c.stdout_file;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run.Finish(), kExitDone);
    EXPECT_EQ(*c.stdout_file != '\0' ? dir_.Read(c.stdout_file) : run.output(), console);
    EXPECT_EQ(dir_.Read(kPrinterFile), c.echoed ? console : "");
    EXPECT_EQ(dir_.Read("load.txt"), Load(codes));
    ExpectPutBack(run);
  }
}

// --- The screen ---------------------------------------------------------------

TEST_F(TerminalTest, CodesFitTheTerminalsWidth) {
  static const struct {
    unsigned short columns;
    std::size_t length;
    std::vector<std::size_t> lines;  // the code's pieces on lines of their own after the prefix
  } cases[] = {
      {80, 61, {}},       // fits exactly behind the prefix
      {80, 62, {62}},     // goes to the next line
      {80, 80, {80}},     // fills that line: the line end advances one line
      {80, 81, {80, 1}},  // the 81st character goes to the line below
      {100, 81, {}},     {100, 82, {82}}, {132, 113, {}}, {132, 114, {114}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, a code of " + std::to_string(c.length));
    const std::string code = CodeOfLength(c.length);
    WriteRun({code, "SP-9", "CH02"});
    RunOptions options = Options();
    options.columns = c.columns;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run.Finish(), kExitDone);
    std::string expected(kNotFoundPrefix);
    if (c.lines.empty()) {
      expected += code;
    } else {
      std::size_t at = 0;
      for (std::size_t piece : c.lines) {
        expected += "\r\n" + code.substr(at, piece);
        at += piece;
      }
    }
    EXPECT_EQ(run.output(), expected + "\r\n" + NotFound("CH02"));
    ExpectPutBack(run);
  }
}

TEST_F(TerminalTest, ConsoleBytesShowAsTheirScreenGlyphs) {
  static const struct {
    const char* what;
    const char* stdout_file;
    std::string shown;
  } cases[] = {
      // é, ←, •, █ and a no-break space, in UTF-8
      {"on the terminal", "", "GL\xc3\xa9\xe2\x86\x90\xe2\x80\xa2\xe2\x96\x88\xc2\xa0Z"},
      {"redirected: the bytes as they are", "console.txt",
       "GL\x82\x1b\x07\xdb\xff"
       "Z"},
  };
  const std::string code =
      "GL\x82\x1b\x07\xdb\xff"
      "Z";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRun({code});
    RunOptions options = Options();
    options.stdout_file = c.stdout_file;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run.Finish(), kExitDone);
    EXPECT_EQ(*c.stdout_file != '\0' ? dir_.Read(c.stdout_file) : run.output(),
              std::string(kNotFoundPrefix) + c.shown + "\r\n");
    EXPECT_EQ(dir_.Read("load.txt"), Load({code}));
  }
}

// Every byte that a code can hold, shown on the terminal as its glyph of the
// published table, and sent to a file as it is. A quoted code holds every
// byte but NUL, which a read drops, SUB, which ends the file's data, and the
// quotation mark, which a plain code holds. 13 and 10 are line ends.
TEST_F(TerminalTest, EveryByteACodeCanHoldShowsAsItsGlyphInCodePage437) {
  std::string quoted;
  for (int value = 1; value < 256; ++value) {
    if (value != 0x1A && value != '"') quoted += static_cast<char>(value);
  }
  const std::string plain = "Q\"";
  std::string glyphs;
  std::string bytes;
  for (const char byte : quoted) {
    const bool line_end = byte == '\r' || byte == '\n';
    glyphs += line_end ? "\r\n" : code_page_437::GlyphOf(static_cast<unsigned char>(byte));
    bytes += line_end ? "\r\n" : std::string(1, byte);
  }
  static const struct {
    const char* what;
    const char* stdout_file;
    unsigned short columns;
  } cases[] = {
      // wide enough for the code on the message's line
      {"on the terminal", "", 300},
      // 80 wide: the code starts a line of its own
      {"redirected", "console.txt", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRun({"\"" + quoted + "\"", plain});
    RunOptions options = Options();
    options.stdout_file = c.stdout_file;
    options.columns = c.columns;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run.Finish(), kExitDone);
    const bool redirected = *c.stdout_file != '\0';
    EXPECT_EQ(redirected ? dir_.Read(c.stdout_file) : run.output(),
              std::string(kNotFoundPrefix) + (redirected ? "\r\n" + bytes : glyphs) + "\r\n" +
                  NotFound(plain));
    EXPECT_EQ(dir_.Read("load.txt"), Load({quoted, plain}));
  }
}

TEST_F(TerminalTest, OutputProcessingStaysAsFound) {
  // With the newline translation on, the terminal turns each line end's 10
  // into 13 10, as it would for any program.
  WriteRun({"CH01"});
  termios mode = CookedMode();
  mode.c_oflag |= OPOST | ONLCR;
  TerminalRun run(Options(mode));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.Finish(), kExitDone);
  EXPECT_EQ(run.output(), std::string(kNotFoundPrefix) + "CH01\r\r\n");
  EXPECT_TRUE(SameMode(run.ModeAtStart(), mode));
  ExpectPutBack(run);
}

// --- The terminal outside the usual set-up -----------------------------------
//
// The program is not always a shell's job on its controlling terminal: it
// may hold a terminal that controls no session of its, or lead the
// terminal's session itself, or be moved to the background and back.

TEST_F(TerminalTest, KeysAndTheKeyWaitWhereNoShellRunsThemInTheForeground) {
  using terminal_testing::Seat;
  static const struct {
    const char* what;
    bool with_dump;  // false: the report of a missing "scan.out"
    const char* typed_ahead;
    bool waits;  // for a key: the pause, or the key wait at the end
    int status;
    std::string shown;  // the whole output, the key typed last not echoed
  } cases[] = {
      {"the break key", true, "\x03", true, kExitBreak, "*Break*" + std::string(kPrompt) + "\r\n"},
      {"the pause key", true, "\x13", true, kExitDone, NotFound("CH01")},
      {"a report", false, "", true, kExitFailed,
       kMissingDumpReport + kMissingDumpAdvice + std::string(kPrompt) + "\r\n"},
      {"no key", true, "", false, kExitDone, NotFound("CH01")},
  };
  for (const Seat seat : {Seat::kNoControllingTerminal, Seat::kSessionLeader}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(seat == Seat::kSessionLeader ? "session leader, "
                                                            : "no controlling terminal, ") +
                   c.what);
      dir_.Clear();
      if (c.with_dump) WriteRun({"CH01"});
      RunOptions options = Options(TypeAheadMode());
      options.seat = seat;
      options.typed_ahead = c.typed_ahead;
      TerminalRun run(options);
      ASSERT_TRUE(run.ok()) << run.error();
      if (c.waits) {
        SKIP_WITHOUT_SYSTEM_CALLS(run);
        ASSERT_TRUE(run.AwaitWaitingForKey()) << run.output();
        ExpectProgramMode(run.Mode(), run.ModeAtStart());
        run.Type("x");
      }
      EXPECT_EQ(run.Finish(), c.status);
      EXPECT_EQ(run.output(), c.shown);
      if (c.status == kExitDone) {
        EXPECT_EQ(dir_.Read("load.txt"), Load({"CH01"}));
      }
      ExpectPutBack(run);
    }
  }
}

TEST_F(TerminalTest, HangUpEndsTheSessionLeaderBySighupWhenSighupKeepsItsDefault) {
  static const struct {
    const char* what;
    bool with_dump;  // false: the report of a missing "scan.out"
    const char* typed_ahead;
  } cases[] = {
      {"in the key wait after a report", false, ""},
      {"held by the pause key", true, "\x13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Clear();
    if (c.with_dump) WriteRun({"CH01"});
    RunOptions options = Options(TypeAheadMode());
    options.seat = terminal_testing::Seat::kSessionLeader;
    options.typed_ahead = c.typed_ahead;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    SKIP_WITHOUT_SYSTEM_CALLS(run);
    ASSERT_TRUE(run.AwaitWaitingForKey());
    // Stopped while the terminal hangs up, so that the SIGHUP is there before
    // the program can see the terminal gone. The system first wakes what
    // waits on the terminal, then hangs it up and signals the leader; in
    // between it may sleep, on a lock that every opening of a
    // pseudo-terminal takes, and a program that saw the terminal gone
    // could end its wait and exit with no SIGHUP yet.
    ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
    ASSERT_TRUE(run.AwaitStopped());
    run.HangUp();  // done when the close returns: SIGHUP sent, then SIGCONT
    EXPECT_EQ(run.Finish(), 128 + SIGHUP);
    EXPECT_EQ(run.StatusFlags(), run.StatusFlagsAtStart());
    EXPECT_EQ(run.SignalOwner(), run.SignalOwnerAtStart());
  }
}

// The terminal hangs up while the run waits for a writer of "scan.out", a
// FIFO that nobody opens: the system's SIGHUP to the session's leader ends
// the run there, by the signal, in the open of "scan.out": an old
// "load.txt" is left untouched.
TEST_F(TerminalTest, HangUpWhileTheDumpWaitsForItsWriterEndsTheRunBySighup) {
  dir_.Clear();
  dir_.Write("TORVELD.INI", Settings({"CH01"}));
  dir_.Write("load.txt", kOldLoad);
  ASSERT_EQ(mkfifo(dir_.PathOf("scan.out").c_str(), 0644), 0);
  RunOptions options = Options();
  options.seat = terminal_testing::Seat::kSessionLeader;
  TerminalRun run(options);
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  ASSERT_TRUE(run.AwaitWaitingForKey());  // the FIFO's input, which looks alike
  run.HangUp();
  EXPECT_EQ(run.Finish(), 128 + SIGHUP);
  EXPECT_EQ(dir_.Read("load.txt"), kOldLoad);
  EXPECT_EQ(dir_.Read("TORVELD.INI"), Settings({"CH01"}));
  EXPECT_EQ(run.StatusFlags(), run.StatusFlagsAtStart());
  EXPECT_EQ(run.SignalOwner(), run.SignalOwnerAtStart());
}

TEST_F(TerminalTest, StoppedAndContinuedInTheBackgroundLeavesTheShellsTerminalAlone) {
  // A stop (Ctrl+Z in the shell's mode, kill -TSTP), then "bg", then "fg".
  WriteRun({"CH01"});
  RunOptions options = Options(TypeAheadMode());
  options.typed_ahead = "\x13";
  options.job_control = true;
  TerminalRun run(options);
  ASSERT_TRUE(run.ok()) << run.error();
  SKIP_WITHOUT_SYSTEM_CALLS(run);
  ASSERT_TRUE(run.AwaitWaitingForKey());  // held by the pause

  ASSERT_EQ(kill(run.pid(), SIGTSTP), 0);
  ASSERT_TRUE(run.AwaitStopped());
  const long sleeps = run.Sleeps();
  ASSERT_GE(sleeps, 0);
  ASSERT_TRUE(run.ContinueInBackground());
  // Running again, and gone to sleep since: it has met the SIGCONT.
  ASSERT_TRUE(run.AwaitSleepsAfter(sleeps));
  ExpectPutBack(run);

  ASSERT_TRUE(run.BringToForeground());
  ASSERT_TRUE(run.AwaitWaitingForKey());  // still held by the pause
  ExpectProgramMode(run.Mode(), run.ModeAtStart());
  run.Type("x");
  EXPECT_EQ(run.Finish(), kExitDone);
  EXPECT_EQ(run.output(), NotFound("CH01"));
  EXPECT_EQ(dir_.Read("load.txt"), Load({"CH01"}));
  ExpectPutBack(run);
}

TEST_F(TerminalTest, FunctionKeyEndsThePauseAndTheBreakKeyBehindItBreaks) {
  static const struct {
    const char* what;
    const char* typed_ahead;
    const char* typed_in_the_pause;  // in one write
  } cases[] = {
      {"F1 and Ctrl+C in the pause", "\x13", "\x1bOP\x03"},
      {"F2 and Ctrl+C in the pause", "\x13", "\x1bOQ\x03"},
      {"F3 and Ctrl+C in the pause", "\x13", "\x1bOR\x03"},
      {"F4 and Ctrl+C in the pause", "\x13", "\x1bOS\x03"},
      {"the pause key, F1 and Ctrl+C typed ahead", "\x13\x1bOP\x03", ""},
      {"the pause key, F4 and Ctrl+C typed ahead", "\x13\x1bOS\x03", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRun({"CH01"});
    RunOptions options = Options(TypeAheadMode());
    options.typed_ahead = c.typed_ahead;
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    SKIP_WITHOUT_SYSTEM_CALLS(run);
    if (*c.typed_in_the_pause != '\0') {
      ASSERT_TRUE(run.AwaitWaitingForKey());
      run.Type(c.typed_in_the_pause);
    }
    // The break, taken at the check after the pause: then the key wait.
    ASSERT_TRUE(run.ReadUntilShown(kPrompt)) << run.output();
    ASSERT_TRUE(run.AwaitWaitingForKey());
    run.Type("x");
    EXPECT_EQ(run.Finish(), kExitBreak);
    EXPECT_EQ(run.output(), "*Break*" + std::string(kPrompt) + "\r\n");
    EXPECT_EQ(dir_.Read("load.txt"), "");  // opened after the pause, closed at the break
    ExpectPutBack(run);
  }
}

}  // namespace
}  // namespace brindle4
