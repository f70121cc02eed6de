// Runs the built program in scratch directories: each test writes its
// files into a fresh directory, runs brindle4 there with standard input
// from /dev/null and standard output into a pipe, and compares the bytes of
// "load.txt", of the console output and the exit status.
//
// The program is the one built beside the tests, or the one the environment
// variable BRINDLE4_PROGRAM names, run through the command BRINDLE4_RUNNER
// when that is set: the Windows build's brindle4.exe under Wine.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "builder/run_sequence.h"
#include "builder/version.h"
#include "testing/scan_files.h"
#include "testing/scratch_directory.h"
#include "testing/system_calls.h"
#include "testing/test_support.h"
#include "testing/usage_text.h"

namespace brindle4 {
namespace {

constexpr const char* kExamples = BRINDLE4_EXAMPLES;

// The value of the environment variable `name`, or `otherwise` when it is
// not set.
const char* Setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// For a child that SIGQUIT may end: no core file is written (a limit of 1,
// not 0, also keeps a core-dump pipe from starting).
bool NoCoreDump() {
  const rlimit no_core = {1, 1};
  return setrlimit(RLIMIT_CORE, &no_core) == 0;
}

const char* const kBinary = Setting("BRINDLE4_PROGRAM", BRINDLE4_BINARY);
const char* const kRunner = Setting("BRINDLE4_RUNNER", nullptr);

// The line end of the program's lines for people: CR LF for the Windows
// build, which runs under a runner (Wine).
std::string_view LineEnd() { return kRunner == nullptr ? "\n" : "\r\n"; }

struct Result {
  std::string console;
  std::string errors;            // standard error, when the test asked for it
  int status = -1;               // the exit status, or 128 plus the signal that ended the program
  bool waited_for_room = false;  // with Output::kReadOnceWaitingForRoom: it was seen waiting
};

// The status of a run whose surroundings the child could not make.
constexpr int kNoSurroundings = 125;

// What the test does with the read end of the program's standard output.
enum class Output {
  kReadAll,
  kReadTenBytes,             // reads 10 bytes, then closes it, like `| head -c 10`
  kClosedBeforeStart,        // nobody ever reads
  kInterruptAfterFirstLine,  // sends signal_after_first_line_ once the first console line has come
  // A pipe of one page, non-blocking on the program's side as a parent that
  // shares such a pipe leaves it, read only once the program waits for room
  // in it (or has ended).
  kReadOnceWaitingForRoom,
};

class ProgramTest : public ::testing::Test {
 protected:
  std::string PathOf(std::string_view name) const { return scratch_.PathOf(name); }
  void Write(std::string_view name, std::string_view bytes) { scratch_.Write(name, bytes); }

  void WriteRun(std::string_view dump, std::string_view settings) {
    Write("scan.out", dump);
    Write("TORVELD.INI", settings);
  }

  bool Exists(std::string_view name) const { return scratch_.Exists(name); }
  std::string Read(std::string_view name) const { return ReadFile(PathOf(name)); }
  std::vector<std::string> Names() const { return scratch_.Names(); }

  Result Run(Output output = Output::kReadAll) {
    Result result;
    int fds[2];
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      return result;
    }
    if (output == Output::kClosedBeforeStart) {
      close(fds[0]);
      fds[0] = -1;
    }
    if (output == Output::kReadOnceWaitingForRoom &&
        (fcntl(fds[0], F_SETPIPE_SZ, 4096) < 0 || fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0)) {
      ADD_FAILURE() << "a small non-blocking pipe";
      return result;
    }
    // The way by which the child hands over the listener of its held reads.
    int handover[2] = {-1, -1};
    if (read_fault_ && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handover) != 0) {
      ADD_FAILURE() << "socketpair";
      return result;
    }
    // Standard error goes to a file of its own, read once the program ended.
    FILE* errors = capture_errors_ ? std::tmpfile() : nullptr;
    if (capture_errors_ && errors == nullptr) {
      ADD_FAILURE() << "tmpfile";
      return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      ADD_FAILURE() << "fork";
      return result;
    }
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);  // as a shell would leave it
      if (errors != nullptr && dup2(fileno(errors), 2) < 0) _exit(126);
      if (address_space_limit_ != 0) {
        const rlimit limit = {address_space_limit_, address_space_limit_};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kNoSurroundings);
      }
      const int in = open("/dev/null", O_RDONLY);
      if (chdir(dir_.c_str()) != 0 || in < 0 || dup2(in, 0) < 0 || dup2(fds[1], 1) < 0) _exit(126);
      close(in);
      close(fds[1]);
      if (fds[0] >= 0) close(fds[0]);
      // Opened before the surroundings are made, which may leave the
      // program's own directory out of reach. A runner (a script, which
      // fexecve cannot start) is started by its path, and finds the program
      // by its path.
      const int program = runner_ != nullptr ? -1 : open(binary_, O_RDONLY | O_CLOEXEC);
      if ((runner_ == nullptr && program < 0) || (in_child_ && !in_child_())) {
        _exit(kNoSurroundings);
      }
      if (read_fault_) {
        // Last, so that the child's own calls are not held.
        close(handover[0]);
        const int listener = system_calls::HoldReads(512);
        if (listener < 0 || !system_calls::SendDescriptor(handover[1], listener)) {
          _exit(kNoSurroundings);
        }
        close(listener);
        close(handover[1]);
      }
      std::vector<char*> argv;
      if (runner_ != nullptr) argv.push_back(const_cast<char*>(runner_));
      argv.push_back(const_cast<char*>(binary_));
      for (std::string& argument : arguments_) argv.push_back(argument.data());
      argv.push_back(nullptr);
      if (!system_calls::OnlyStandardStreamsAcrossExec()) _exit(system_calls::kDescriptorLeft);
      if (runner_ != nullptr) {
        execv(runner_, argv.data());
      } else {
        fexecve(program, argv.data(), environ);
      }
      _exit(127);
    }
    close(fds[1]);
    if (while_running_) while_running_(pid);
    std::optional<system_calls::HeldReads> held;
    if (read_fault_) {
      close(handover[1]);
      const int listener = system_calls::ReceiveDescriptor(handover[0]);
      close(handover[0]);
      if (listener >= 0) held.emplace(listener, read_fault_);
    }
    if (output == Output::kReadOnceWaitingForRoom) {
      result.waited_for_room = system_calls::AwaitPollOf(pid, 1);
    }
    bool interrupted = false;
    if (fds[0] >= 0) {
      const std::size_t limit = output == Output::kReadTenBytes ? 10 : static_cast<std::size_t>(-1);
      char buffer[4096];
      while (result.console.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - result.console.size());
        const ssize_t n = read(fds[0], buffer, want);
        if (n <= 0) break;
        result.console.append(buffer, static_cast<std::size_t>(n));
        if (output == Output::kInterruptAfterFirstLine && !interrupted &&
            result.console.find("\r\n") != std::string::npos) {
          kill(pid, signal_after_first_line_);
          interrupted = true;
        }
      }
      close(fds[0]);
    }
    int wait_status = 0;
    if (waitpid(pid, &wait_status, 0) != pid) {
      ADD_FAILURE() << "waitpid";
    } else if (WIFEXITED(wait_status)) {
      result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
      result.status = 128 + WTERMSIG(wait_status);
    }
    if (errors != nullptr) {
      std::rewind(errors);
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, errors)) > 0)
        result.errors.append(buffer, n);
      std::fclose(errors);
    }
    return result;
  }

  ScratchDirectory scratch_;
  const std::string dir_ = scratch_.path();
  const char* binary_ = kBinary;  // the program run, and what runs it when not null
  const char* runner_ = kRunner;
  rlim_t address_space_limit_ = 0;        // the child's address space, when set
  std::vector<std::string> arguments_;    // the program's arguments
  bool capture_errors_ = false;           // standard error into Result::errors
  int signal_after_first_line_ = SIGINT;  // for Output::kInterruptAfterFirstLine
  // Run in this process once the program has started, before its output is
  // read: what the test does to the running program.
  std::function<void(pid_t)> while_running_;
  // Run in the child just before the program starts, in the scratch
  // directory with the standard streams in place: the surroundings the
  // caller gives it. False stops the run.
  std::function<bool()> in_child_;
  // When set, the program's reads of a block are held, and each is made or
  // failed with the errno that this returns for the path of the file read
  // (0: made).
  std::function<int(const std::string& path)> read_fault_;
};

// --- The worked example and the bundled one ---------------------------------

TEST_F(ProgramTest, WorkedExampleOfTheLoadLines) {
  WriteRun(Dump({" 1 CH07 VIDEO        1A2B 3C4D 5E6F 7AB4 C5  9D   2E3F 4A5B 6C7D 8ED6 E7  F8",
                 " 2 CH08 VIDEO        3B4C 5D6E 7F1A 2BAB C6  0E   4C5D 6E7F 1A2B 3CE1 F2  5A",
                 " 3 CH09 AUDIO        .... .... .... ..82 3D  4E   5F1A 2B3C 4D5E 6F2A 38  6B",
                 // the last three records held are never searched
                 " 4 CH99 VIDEO", " 5 SP-3 SPARE", " 6 END OF SCAN"}),
           Settings({"CH07", "CH08", "CH09", "CH99", "SP-3"}));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "CODE NOT FOUND FOR CH99\r\n");
  EXPECT_EQ(Read("load.txt"),
            "CH07 .......1A2B 3C4D 5E6F 7A B4C5 [9D]\r\n"
            "CH07 .......2E3F 4A5B 6C7D 8E D6E7 [F8]\r\n"
            "CH08 .......4C5D 6E7F 1A2B 3C E1F2 [5A]\r\n"
            "CH08 .......3B4C 5D6E 7F1A 2B ABC6 [0E]\r\n"
            "CH09 .......0000 0000 0000 00 0000 [4E]\r\n"
            "CH09 .......5F1A 2B3C 4D5E 6F 2A38 [6B]\r\n"
            "CH99 .......0000 0000 0000 00 0000 [00]\r\n"
            "CH99 .......0000 0000 0000 00 0000 [00]\r\n"
            "SP-3 .......0000 0000 0000 00 0000 [00]\r\n"
            "SP-3 .......0000 0000 0000 00 0000 [00]\r\n" +
                Fillers(6));
  EXPECT_EQ(Names(), (std::vector<std::string>{"TORVELD.INI", "load.txt", "scan.out"}));
}

TEST_F(ProgramTest, BundledExample) {
  auto example = [](std::string_view name) {
    return ReadFile(std::string(kExamples) + "/" + std::string(name));
  };
  WriteRun(example("scan.out"), example("TORVELD.INI"));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, NotFound("CH31") + NotFound("CH99") + NotFound("AUD11"));
  EXPECT_EQ(Read("load.txt"), example("expected-load.txt"));
}

// --- How the program is started ------------------------------------------------

// As a shell starts it: with standard input, output and error open and no
// other descriptor, also where the test hands over held reads and takes
// standard error, and holds descriptors open across exec itself. A
// stand-in for the program lists what it was started with.
TEST_F(ProgramTest, TheProgramStartsWithOnlyTheStandardStreamsOpen) {
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 3);
  binary_ = BRINDLE4_OPEN_DESCRIPTORS;
  runner_ = nullptr;
  for (const bool held_reads : {false, true}) {
    SCOPED_TRACE(held_reads ? "held reads" : "no held reads");
    capture_errors_ = held_reads;
    read_fault_ = nullptr;
    if (held_reads) read_fault_ = [](const std::string&) { return 0; };
    const Result result = Run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, "0 1 2 \n");
  }
  close(inherited);
}

// --- The dump -----------------------------------------------------------------

TEST_F(ProgramTest, DumpShorterThanItsHeaderIsReported) {
  for (const char* dump : {"", "TORVELD CHANNEL SCAN\r\nSCANNED 1994-03-12\r\n"}) {
    SCOPED_TRACE(dump);
    WriteRun(dump, Settings({"CH01"}));
    Write("load.txt", "old contents\r\n");
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(BeforeReport(result.console, "Input past end of file"), "");
    ReportAddress(result.console, "Input past end of file");
    EXPECT_EQ(Read("load.txt"), "");
  }
}

// Line n of these dumps holds the code Nnnn; all but the last three records
// held are searched, and no line after the 83rd is read.
TEST_F(ProgramTest, RecordsSearchedByLineCount) {
  auto code = [](int line) { return "N" + std::to_string(1000 + line).substr(1); };
  static const struct {
    int lines;
    std::vector<int> found;      // lines whose codes are found
    std::vector<int> not_found;  // lines whose codes are not found
  } cases[] = {
      {3, {}, {1, 2, 3}},                   // the header is never searched
      {6, {}, {4, 5, 6}},                   // three records held: none searched
      {7, {4}, {5, 6, 7}},                  // one searched record
      {90, {4, 41, 80}, {81, 83, 84, 90}},  // 80 records held, 77 searched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::vector<std::string> lines;
    for (int line = 1; line <= c.lines; ++line) lines.push_back(Record(" " + code(line)));
    std::vector<std::string> codes;
    std::string load;
    std::string console;
    for (int line : c.found) {
      codes.push_back(code(line));
      load += Loaded(code(line));
    }
    for (int line : c.not_found) {
      codes.push_back(code(line));
      load += Placeholders(code(line));
      console += NotFound(code(line));
    }
    WriteRun(Lines(lines), Settings(codes));
    const Result result = Run();
    EXPECT_EQ(result.status, kExitDone);
    EXPECT_EQ(result.console, console);
    EXPECT_EQ(Read("load.txt"), load + Fillers(static_cast<int>(codes.size()) + 1));
  }
}

TEST_F(ProgramTest, BlankLinesAreRecords) {
  // Seven records held, four searched: CH02 in record 4 is found only when
  // the blank lines count.
  WriteRun(Dump({Record(" CH01"), "", "", Record(" CH02"), "", "", ""}),
           Settings({"CH01", "CH02"}));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(Read("load.txt"), Loaded("CH01") + Loaded("CH02") + Fillers(3));
}

TEST_F(ProgramTest, DumpWithLineFeedLineEndsIsOneLine) {
  WriteRun("TORVELD CHANNEL SCAN\nSCANNED 1994-03-12\nNO CODE\n" + Record(" CH01") + "\n\n\n\n",
           Settings({"CH01"}));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(BeforeReport(result.console, "Input past end of file"), "");
  ReportAddress(result.console, "Input past end of file");
  EXPECT_EQ(Read("load.txt"), "");
}

TEST_F(ProgramTest, ControlZEndsTheDump) {
  // The bytes before the 0x1A byte are the fourth and last record held, so
  // only record 1 is searched; nothing behind it is read.
  WriteRun(Dump({Record(" CH01"), Record(" CH02"), Record(" CH03"),
                 " 4 CH04 VIDEO\x1A"
                 "CH05\r\n" +
                     Record(" CH06") + "\r\n" + Record(" CH07") + "\r\n" + Record(" CH08")}),
           Settings({"CH01", "CH02", "CH05", "CH06"}));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, NotFound("CH02") + NotFound("CH05") + NotFound("CH06"));
  EXPECT_EQ(Read("load.txt"), Loaded("CH01") + Placeholders("CH02") + Placeholders("CH05") +
                                  Placeholders("CH06") + Fillers(5));
}

TEST_F(ProgramTest, SearchTakesTheFirstSearchedRecordThatHoldsTheCode) {
  // Six records, three searched. Record 3 also holds CH01 but with the other
  // order of halves; CH04 to CH06 are only in the last three records.
  WriteRun(Dump({Record(" 1 CH01"), Record(" 2 CH02"), Record(" 3 CH03 CH01", '1'),
                 Record(" 4 CH04"), Record(" 5 CH05"), Record(" 6 CH06 CH01")}),
           Settings({"CH01", "CH0", "CH03", "CH04", "CH05", "CH06", "ch01"}));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console,
            NotFound("CH04") + NotFound("CH05") + NotFound("CH06") + NotFound("ch01"));
  EXPECT_EQ(Read("load.txt"), Loaded("CH01") + Loaded("CH0") + Line("CH03", kSecondHalf) +
                                  Line("CH03", "1A2B 3C4D 5E6F 7A B1C5 [9D]") +
                                  Placeholders("CH04") + Placeholders("CH05") +
                                  Placeholders("CH06") + Placeholders("ch01") + Fillers(8));
}

TEST_F(ProgramTest, OrderOfTheHalvesFromColumn40) {
  static const struct {
    char column40;
    bool first_half_first;
  } cases[] = {
      {'0', true}, {'7', false}, {'A', true},  {'D', false}, {'c', true},     {'f', false},
      {' ', true}, {'.', true},  {'/', false}, {'G', true},  {'\x80', false},
  };
  std::vector<std::string> records;
  std::vector<std::string> codes;
  std::string load;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string code = "Q" + std::to_string(10 + i);
    std::string first(kFirstHalf);
    first[20 - 1] = cases[i].column40;
    records.push_back(Record(" " + code, cases[i].column40));
    codes.push_back(code);
    load += cases[i].first_half_first ? Line(code, first) + Line(code, kSecondHalf)
                                      : Line(code, kSecondHalf) + Line(code, first);
  }
  records.insert(records.end(), {"", "", ""});
  WriteRun(Dump(records), Settings(codes));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(Read("load.txt"), load + Fillers(static_cast<int>(codes.size()) + 1));
}

TEST_F(ProgramTest, FullStopAtTheStartOfAHalfGivesTheZeroField) {
  std::string first_dotted = Record(" CH01");
  first_dotted.replace(22 - 1, 4, "....");
  first_dotted[57 - 1] = '.';  // elsewhere a full stop is copied
  std::string second_dotted = Record(" CH02", 'B');
  second_dotted.replace(51 - 1, 2, "..");
  WriteRun(Dump({first_dotted, second_dotted, "", "", ""}), Settings({"CH01", "CH02"}));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(Read("load.txt"), Line("CH01", "0000 0000 0000 00 0000 [9D]") +
                                  Line("CH01", "2E3F 4.5B 6C7D 8E D6E7 [F8]") +
                                  Line("CH02", "0000 0000 0000 00 0000 [F8]") +
                                  Line("CH02", "1A2B 3C4D 5E6F 7A BBC5 [9D]") + Fillers(3));
}

TEST_F(ProgramTest, MatchedRecordsShorterThanBothHalves) {
  static const struct {
    std::size_t length;
    std::string_view first;
    std::string_view second;
  } cases[] = {
      {76, kFirstHalf, kSecondHalf},
      {50, kFirstHalf, "  []"},
      {45, "1A2B 3C4D 5E6F 7A B4C5 []", "  []"},
      {40, "1A2B 3C4D 5E6F 7A B4 []", "  []"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    WriteRun(Dump({Record(" CH01").substr(0, c.length), "", "", ""}), Settings({"CH01"}));
    const Result result = Run();
    EXPECT_EQ(result.status, kExitDone);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(Read("load.txt"), Line("CH01", c.first) + Line("CH01", c.second) + Fillers(2));
  }
}

TEST_F(ProgramTest, MatchedRecordOf39CharactersIsReportedAndEarlierLinesKept) {
  WriteRun(Dump({Record(" CH01"), Record(" CH02").substr(0, 39), "", "", ""}),
           Settings({"CH01", "CH99", "CH02", "CH03"}));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(BeforeReport(result.console, "Illegal function call"), NotFound("CH99"));
  ReportAddress(result.console, "Illegal function call");
  EXPECT_EQ(Read("load.txt"), Loaded("CH01") + Placeholders("CH99"));
}

// --- The codes --------------------------------------------------------------

TEST_F(ProgramTest, TheEmptyCode) {
  static const struct {
    std::vector<std::string> records;
    std::string load;
    std::string console;
  } cases[] = {
      // an empty record holds nothing, so the empty code matches record 2
      {{"", Record(" CH01"), "", "", ""}, Loaded(""), ""},
      {{}, Placeholders(""), "CODE NOT FOUND FOR \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records.size());
    WriteRun(Dump(c.records), Settings({"\"\""}));
    const Result result = Run();
    EXPECT_EQ(result.status, kExitDone);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(Read("load.txt"), c.load + Fillers(2));
  }
}

TEST_F(ProgramTest, SpareCodesAreNotReported) {
  static const struct {
    std::vector<std::string> records;
    std::vector<std::string> codes;
    std::string load;
    std::string console;
  } cases[] = {
      {{Record(" CH01"), "", "", ""},
       {"SP-9", "sp-9", "SP", "SP-"},
       Placeholders("SP-9") + Placeholders("sp-9") + Placeholders("SP") + Placeholders("SP-"),
       NotFound("sp-9") + NotFound("SP")},
      // a spare code that is found is written like any other
      {{Record(" SP-02 SPARE"), "", "", ""}, {"SP-02"}, Loaded("SP-02"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes.front());
    WriteRun(Dump(c.records), Settings(c.codes));
    const Result result = Run();
    EXPECT_EQ(result.status, kExitDone);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(Read("load.txt"), c.load + Fillers(static_cast<int>(c.codes.size()) + 1));
  }
}

// --- The settings file ----------------------------------------------------------

TEST_F(ProgramTest, Marker) {
  static const struct {
    std::string marker;
    bool accepted;
  } cases[] = {
      {"[AUTOROLL CHANNELS]   ", true},
      {"[autoroll channels]", false},
      {"[Autoroll Channels]", false},
      {"[AUTOROLL CHANNELS]\t", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    WriteRun(Dump({Record(" CH01"), "", "", ""}), Settings({"CH01"}, "3", c.marker));
    Write("load.txt", "old contents that are longer than nothing\r\n");
    const Result result = Run();
    if (c.accepted) {
      EXPECT_EQ(result.status, kExitDone);
      EXPECT_EQ(result.console, "");
      EXPECT_EQ(Read("load.txt"), Loaded("CH01") + Fillers(2));
    } else {
      EXPECT_EQ(result.status, kExitFailed);
      EXPECT_EQ(result.console, kCorrupted);
      EXPECT_EQ(Read("load.txt"), "");
    }
  }
}

TEST_F(ProgramTest, SettingsItems) {
  const std::string dump =
      Dump({Record(" CH01"), Record(" K1 K2 K3"), Record(" CH 07,X"), "", "", ""});
  const std::string head = "TORVELD BAY 07 AUTOROLL\r\n3\r\n" + std::string(kMarker) + "\r\n";
  // Three codes on one line, then the code lines 4 to 56.
  std::string commas = head + "K1,K2,K3\r\n";
  for (int i = 4; i <= 56; ++i) commas += Filler(i) + "\r\n";
  // The code lines CH01, the fillers 2 to 55 and CH02, with a blank line
  // after CH01: the blank line takes place 2, and CH02 is never read.
  std::string blank = head + "CH01\r\n\r\n";
  for (int i = 2; i <= 55; ++i) blank += Filler(i) + "\r\n";
  blank += "CH02\r\n";
  // A file that ends after its 55th code.
  std::string short_file = head + "CH01\r\n";
  for (int i = 2; i <= 55; ++i) short_file += Filler(i) + "\r\n";
  const struct {
    const char* what;
    std::string settings;
    int status;
    std::string load;
    std::string console;  // for status 1 without load lines: the message of the report
  } cases[] = {
      {"comma-separated codes", commas, kExitDone,
       Loaded("K1") + Loaded("K2") + Loaded("K3") + Fillers(4), ""},
      {"quoted code", Settings({"CH01", "\"CH 07,X\""}), kExitDone,
       Loaded("CH01") + Loaded("CH 07,X") + Fillers(3), ""},
      {"blank line among the codes", blank, kExitDone, Loaded("CH01") + Loaded("") + Fillers(2, 55),
       ""},
      {"second item a word", Settings({"CH01"}, "AUTO"), kExitDone, Loaded("CH01") + Fillers(2),
       ""},
      {"second item &HFFFF", Settings({"CH01"}, "&HFFFF"), kExitDone, Loaded("CH01") + Fillers(2),
       ""},
      {"second item of two words", Settings({"CH01"}, "BAY 7"), kExitFailed, "",
       std::string(kCorrupted)},
      {"second item 1E39", Settings({"CH01"}, "1E39"), kExitFailed, "", "Overflow"},
      {"second item 1.5%", Settings({"CH01"}, "1.5%"), kExitFailed, "", "Type mismatch"},
      {"55 codes", short_file, kExitFailed, "", "Input past end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRun(dump, c.settings);
    const Result result = Run();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Read("load.txt"), c.load);
    if (c.status == kExitFailed && c.console != kCorrupted) {
      EXPECT_EQ(BeforeReport(result.console, c.console), "");
      ReportAddress(result.console, c.console);
    } else {
      EXPECT_EQ(result.console, c.console);
    }
  }
}

// The second item with blanks wherever they may stand: spaces before and
// behind it, where a space inside ends it and leaves the rest for the
// marker; TABs anywhere inside a decimal number, before a type mark too.
TEST_F(ProgramTest, BlanksInTheSecondItem) {
  enum class End { kDone, kOverflow, kTypeMismatch, kCorrupted };
  static const struct {
    const char* line;  // the settings file's second line
    End end;
  } cases[] = {
      {"  1E39", End::kOverflow},
      {"1E39  ", End::kOverflow},
      {"\t1E39", End::kOverflow},
      {"1E39\t", End::kOverflow},
      {"1\tE39", End::kOverflow},
      {"1E\t+39", End::kOverflow},
      {"1E+\t39", End::kOverflow},
      {"1E3\t9", End::kOverflow},
      {" \t1\t.\t5\tE\t+\t3\t9\t  ", End::kOverflow},
      {"  1.5%  ", End::kTypeMismatch},
      {"\t1.5%", End::kTypeMismatch},
      {"1.5\t%", End::kTypeMismatch},
      {"3\t2768%", End::kTypeMismatch},
      {"1E\t%", End::kTypeMismatch},
      {"&H10000%", End::kTypeMismatch},
      {"&H10000\t%", End::kDone},  // a TAB ends the integer forms
      {"  12  ", End::kDone},
      {"- 1E39", End::kCorrupted},  // the third item is "1E39"
      {"1E 39", End::kCorrupted},
      {"1E39 ,", End::kOverflow},
      {"1.5 %", End::kCorrupted},
      {"&H10000 %", End::kCorrupted},
  };
  const std::string dump = Dump({Record(" CH01"), "", "", ""});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteRun(dump, Settings({"CH01"}, c.line));
    const Result result = Run();
    switch (c.end) {
      case End::kDone:
        EXPECT_EQ(result.status, kExitDone);
        EXPECT_EQ(result.console, "");
        EXPECT_EQ(Read("load.txt"), Loaded("CH01") + Fillers(2));
        break;
      case End::kCorrupted:
        EXPECT_EQ(result.status, kExitFailed);
        EXPECT_EQ(result.console, kCorrupted);
        EXPECT_EQ(Read("load.txt"), "");
        break;
      default:
        EXPECT_EQ(result.status, kExitFailed);
        EXPECT_EQ(result.console,
                  Report(c.end == End::kOverflow ? "Overflow" : "Type mismatch", "0B7C:3030"));
        EXPECT_EQ(Read("load.txt"), "");
    }
  }
}

// --- Missing files and names ------------------------------------------------------

TEST_F(ProgramTest, MissingSettingsFileIsReportedOnce) {
  Write("scan.out", Dump({Record(" CH01"), "", "", ""}));
  const Result result = Run();
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(BeforeReport(result.console, "File not found"), "");
  ReportAddress(result.console, "File not found");
  EXPECT_EQ(Read("load.txt"), "");
}

TEST_F(ProgramTest, MissingDumpLeavesTheLoadFileAlone) {
  Write("TORVELD.INI", Settings({"CH01"}));
  Run();
  EXPECT_FALSE(Exists("load.txt"));  // not created either
  const std::string old_load = "CH01 .......old line\r\n\x1A";
  Write("load.txt", old_load);
  const Result result = Run();
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(BeforeReport(result.console, "File not found"), "");
  ReportAddress(result.console, "File not found");
  EXPECT_EQ(Read("load.txt"), old_load);
}

TEST_F(ProgramTest, FailingAtTheSamePlaceGivesTheSameAddress) {
  static const struct {
    const char* what;
    bool dump;
    bool settings;
    const char* message;
  } cases[] = {
      {"no dump", false, true, "File not found"},
      {"no settings file", true, false, "File not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Clear();
    if (c.dump) Write("scan.out", Dump({}));
    if (c.settings) Write("TORVELD.INI", Settings({}));
    const std::string first = ReportAddress(Run().console, c.message);
    const std::string second = ReportAddress(Run().console, c.message);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
  }
  // A dump shorter than its header fails at the same place whatever it holds.
  Write("scan.out", "");
  const std::string empty = ReportAddress(Run().console, "Input past end of file");
  Write("scan.out", "ONE LINE\r\nTWO LINES\r\n");
  EXPECT_EQ(ReportAddress(Run().console, "Input past end of file"), empty);
}

TEST_F(ProgramTest, NamesMatchWithoutRegardToLetterCase) {
  Write("SCAN.OUT", Dump({Record(" CH01"), "", "", ""}));
  Write("Torveld.ini", Settings({"CH01"}));
  Write("LOAD.TXT", "old contents\r\n");
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(Read("LOAD.TXT"), Loaded("CH01") + Fillers(2));
  EXPECT_EQ(Names(), (std::vector<std::string>{"LOAD.TXT", "SCAN.OUT", "Torveld.ini"}));
}

// --- Standard output ----------------------------------------------------------------

TEST_F(ProgramTest, ConsoleReaderGoneStillWritesTheWholeLoadFile) {
  std::vector<std::string> codes;
  std::string load;
  std::string console;
  for (int i = 1; i <= 56; ++i) {
    codes.push_back("CH" + std::to_string(100 + i));
    load += Placeholders(codes.back());
    console += NotFound(codes.back());
  }
  static const struct {
    Output output;
    std::size_t console_bytes;
  } cases[] = {
      {Output::kReadTenBytes, 10},
      {Output::kClosedBeforeStart, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.console_bytes);
    WriteRun(Dump({}), Settings(codes));
    const Result result = Run(c.output);
    EXPECT_EQ(result.status, kExitDone);
    EXPECT_EQ(result.console, console.substr(0, c.console_bytes));
    EXPECT_EQ(Read("load.txt"), load);
  }
}

// --- Surroundings ---------------------------------------------------------------
//
// The machine around the program: other names of its files, closed standard
// streams, pipes, limits and signals the caller set up.

// The dump and settings of the surroundings tests, and the load list they
// give: all codes found or spare, so that the console stays empty.
std::string SurroundingsDump() { return Dump({Record(" 1 CH01"), Record(" 2 CH02"), "", "", ""}); }
std::string SurroundingsSettings() { return Settings({"CH01", "CH02"}); }
std::string SurroundingsLoad() { return Loaded("CH01") + Loaded("CH02") + Fillers(3); }

// A run of 56 codes of about 3000 bytes that the dump (one record, CH01)
// does not hold: its
// console output outgrows a pipe, so a run whose console is not read is
// still composing when a signal or a full pipe comes after its first line.
struct LongRun {
  std::vector<std::string> codes;
  std::string load;     ///< "load.txt" after the whole run
  std::string console;  ///< its console after the whole run
};

LongRun LongCodesRun() {
  LongRun run;
  for (int i = 1; i <= 56; ++i) {
    run.codes.push_back(std::string(3000, 'A' + i % 26) + std::to_string(i));
    run.load += Placeholders(run.codes.back());
    run.console += "CODE NOT FOUND FOR \r\n" + run.codes.back() + "\r\n";
  }
  return run;
}

TEST_F(ProgramTest, LoadFileThatIsAnotherNameOfAnInputIsRefused) {
  static const struct {
    const char* what;
    const char* input;
    bool hard;
    const char* address;  // the opening refused: load.txt's, or the settings file's
  } cases[] = {
      {"symbolic link to the dump", "scan.out", false, "0B7C:1020"},
      {"hard link to the dump", "scan.out", true, "0B7C:1020"},
      {"symbolic link to the settings file", "TORVELD.INI", false, "0B7C:3010"},
      {"hard link to the settings file", "TORVELD.INI", true, "0B7C:3010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Clear();
    WriteRun(SurroundingsDump(), SurroundingsSettings());
    const std::string load = PathOf("load.txt");
    ASSERT_EQ(c.hard ? link(PathOf(c.input).c_str(), load.c_str()) : symlink(c.input, load.c_str()),
              0);
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(BeforeReport(result.console, "File already open"), "");
    EXPECT_EQ(ReportAddress(result.console, "File already open"), c.address);
    EXPECT_EQ(Read("scan.out"), SurroundingsDump());
    EXPECT_EQ(Read("TORVELD.INI"), SurroundingsSettings());
  }
}

TEST_F(ProgramTest, LoadFileALinkToNoFileCreatesItsTarget) {
  // ln -s made.txt load.txt: the link says where the load file is to be, as
  // for a shell's >; the target is created, the link stays.
  WriteRun(SurroundingsDump(), SurroundingsSettings());
  ASSERT_EQ(symlink("made.txt", PathOf("load.txt").c_str()), 0);
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(Read("made.txt"), SurroundingsLoad());
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("load.txt")));
}

// Makes `path` a unix socket; false when it cannot.
bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return made;
}

TEST_F(ProgramTest, NamesThatLeadToNoFileAreToldByTheirCause) {
  static const struct {
    const char* what;
    const char* name;  // the name made
    const char* made;  // "loop": a link to itself; "nowhere": a link into a missing
                       // directory; "nothing": a link to no file; "socket"
    const char* message;
    const char* address;
  } cases[] = {
      {"scan.out a link loop", "scan.out", "loop", "Path/File access error", "0B7C:1010"},
      {"load.txt a link loop", "load.txt", "loop", "Path/File access error", "0B7C:1020"},
      {"TORVELD.INI a link loop", "TORVELD.INI", "loop", "Path/File access error", "0B7C:3010"},
      {"scan.out a link to no file", "scan.out", "nothing", "File not found", "0B7C:1010"},
      {"load.txt a link into a missing directory", "load.txt", "nowhere", "Path not found",
       "0B7C:1020"},
      {"load.txt a socket", "load.txt", "socket", "Device unavailable", "0B7C:1020"},
      {"scan.out a socket", "scan.out", "socket", "Device unavailable", "0B7C:1010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Clear();
    WriteRun(SurroundingsDump(), SurroundingsSettings());
    const std::string path = PathOf(c.name);
    std::filesystem::remove(path);
    const std::string_view made = c.made;
    if (made == "socket") {
      ASSERT_TRUE(MakeSocket(path));
    } else {
      const char* target = made == "loop" ? c.name : made == "nowhere" ? "nodir/x" : "nothing";
      ASSERT_EQ(symlink(target, path.c_str()), 0);
    }
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(BeforeReport(result.console, c.message), "");
    EXPECT_EQ(ReportAddress(result.console, c.message), c.address);
  }
}

TEST_F(ProgramTest, DeviceWithNoDriverIsDeviceUnavailable) {
  // A character device node whose major number no driver has taken (240,
  // kept for local use).
  for (const char* name : {"load.txt", "scan.out"}) {
    SCOPED_TRACE(name);
    scratch_.Clear();
    WriteRun(SurroundingsDump(), SurroundingsSettings());
    std::filesystem::remove(PathOf(name));
    if (mknod(PathOf(name).c_str(), S_IFCHR | 0666, makedev(240, 0)) != 0) {
      SKIP_OR_FAIL_UNDER_CI("cannot make a device node here (needs root)");
    }
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(BeforeReport(result.console, "Device unavailable"), "");
    EXPECT_EQ(ReportAddress(result.console, "Device unavailable"),
              std::string_view(name) == "load.txt" ? "0B7C:1020" : "0B7C:1010");
  }
}

// The file that the run opens at `address`.
std::string FileAt(std::string_view address) {
  return address == "0B7C:1010" ? "scan.out" : address == "0B7C:1020" ? "load.txt" : "TORVELD.INI";
}

TEST_F(ProgramTest, StandardStreamOnOneOfTheRunsFilesIsRefused) {
  // The streams as a shell opens them: > cuts, >> appends. The run ends at
  // the step that opens that file, before it reads or writes it; the report
  // goes to the other stream (here the test's pipe) unless that is one of
  // the run's files too.
  static const struct {
    const char* out;  // standard output as a shell opens it, or nullptr: the pipe
    const char* err;  // standard error likewise
    const char* address;
    const char* load;  // what load.txt holds after
  } cases[] = {
      {">load.txt", nullptr, "0B7C:1020", ""},
      {">>scan.out", nullptr, "0B7C:1010", "old contents\r\n"},
      {nullptr, "2>>TORVELD.INI", "0B7C:3010", ""},
      {">>other.log", nullptr, "0B7C:1010", "old contents\r\n"},  // a hard link to scan.out
      {">load.txt", "2>>scan.out", nullptr, ""},                  // the report goes nowhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("brindle4 ") + (c.out ? c.out : "") + " " + (c.err ? c.err : ""));
    scratch_.Clear();
    WriteRun(SurroundingsDump(), SurroundingsSettings());
    Write("load.txt", "old contents\r\n");
    ASSERT_EQ(link(PathOf("scan.out").c_str(), PathOf("other.log").c_str()), 0);
    in_child_ = [&c] {
      // "[2]>name" cuts, "[2]>>name" appends.
      const auto redirect = [](std::string_view redirection, int fd) {
        if (redirection.front() == '2') redirection.remove_prefix(1);
        const bool append = redirection.starts_with(">>");
        const std::string name(redirection.substr(append ? 2 : 1));
        const int file =
            open(name.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
        return file >= 0 && dup2(file, fd) == fd && close(file) == 0;
      };
      if (c.err == nullptr && dup2(1, 2) != 2) return false;  // the report's way to the test
      return (c.out == nullptr || redirect(c.out, 1)) && (c.err == nullptr || redirect(c.err, 2));
    };
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    // The advice follows the report where standard error is the pipe.
    const std::string advice =
        c.address == nullptr || c.err != nullptr
            ? ""
            : std::string("brindle4: ") + FileAt(c.address) +
                  " is already open as another of the run's files (" + c.address +
                  "). Send the console elsewhere, as brindle4 >brindle4.log, and make load.txt "
                  "no link to an input.\n";
    EXPECT_EQ(result.console, c.address ? Report("File already open", c.address) + advice : "");
    EXPECT_EQ(Read("scan.out"), SurroundingsDump());
    EXPECT_EQ(Read("TORVELD.INI"), SurroundingsSettings());
    EXPECT_EQ(Read("load.txt"), c.load);
  }
}

TEST_F(ProgramTest, ALinkToNothingSpelledAsTheNameIsTakenBeforeAFileInAnotherCase) {
  // The name spelled as the program spells it wins, whatever the order in
  // which the directory lists the two; a link to nothing is no file.
  static const struct {
    const char* what;
    const char* link;  // the link to nothing
    const char* file;  // the dump
    bool link_first;   // made first
    bool runs;
  } cases[] = {
      {"scan.out a link to nothing, made before SCAN.OUT", "scan.out", "SCAN.OUT", true, false},
      {"scan.out a link to nothing, made after SCAN.OUT", "scan.out", "SCAN.OUT", false, false},
      {"SCAN.OUT a link to nothing, made before scan.out", "SCAN.OUT", "scan.out", true, true},
      {"SCAN.OUT a link to nothing, made after scan.out", "SCAN.OUT", "scan.out", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Clear();
    Write("TORVELD.INI", SurroundingsSettings());
    const auto make_link = [&] { ASSERT_EQ(symlink("gone.out", PathOf(c.link).c_str()), 0); };
    if (c.link_first) make_link();
    Write(c.file, SurroundingsDump());
    if (!c.link_first) make_link();
    const Result result = Run();
    if (c.runs) {
      EXPECT_EQ(result.status, kExitDone);
      EXPECT_EQ(result.console, "");
      EXPECT_EQ(Read("load.txt"), SurroundingsLoad());
    } else {
      EXPECT_EQ(result.status, kExitFailed);
      EXPECT_EQ(result.console, Report("File not found", "0B7C:1010"));
      EXPECT_FALSE(Exists("load.txt"));
    }
  }
}

TEST_F(ProgramTest, RunsWhereTheParentDirectoryMayNotBeSearched) {
  // mkdir -m 700 p; mkdir -m 777 p/w; the files in p/w, the run there as a
  // user who may not search p (a service account under a private home).
  ASSERT_EQ(mkdir(PathOf("p").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(PathOf("p/w").c_str(), 0777), 0);
  ASSERT_EQ(chmod(PathOf("p/w").c_str(), 0777), 0);  // whatever the umask
  Write("p/w/scan.out", SurroundingsDump());
  Write("p/w/TORVELD.INI", SurroundingsSettings());
  in_child_ = [] {
    if (chdir("p/w") != 0) return false;
    if (geteuid() == 0) return setgid(65534) == 0 && setuid(65534) == 0;
    return chmod("..", 0) == 0;  // the owner may not search it either
  };
  const Result result = Run();
  chmod(PathOf("p").c_str(), 0700);
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(Read("p/w/load.txt"), SurroundingsLoad());
}

// Writes `bytes` to the file `name` of the directory `dir`.
void WriteAt(int dir, const char* name, std::string_view bytes) {
  const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Removes the directory `name` of `dir` and all it holds, through
// descriptors only, so that paths of any depth go.
void RemoveAt(int dir, const char* name) {
  const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    unlinkat(dir, name, 0);
    return;
  }
  DIR* stream = fdopendir(fd);
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") entries.emplace_back(n);
  }
  for (const std::string& entry : entries) RemoveAt(dirfd(stream), entry.c_str());
  closedir(stream);
  unlinkat(dir, name, AT_REMOVEDIR);
}

TEST_F(ProgramTest, RunsInADirectoryDeeperThanThePathLimit) {
  const std::string level(200, 'd');
  int deep = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(deep, 0);
  std::size_t depth = dir_.size();
  while (depth <= PATH_MAX) {
    ASSERT_EQ(mkdirat(deep, level.c_str(), 0755), 0);
    const int next = openat(deep, level.c_str(), O_RDONLY | O_DIRECTORY);
    close(deep);
    ASSERT_GE(next, 0);
    deep = next;
    depth += level.size() + 1;
  }
  WriteAt(deep, "scan.out", SurroundingsDump());
  WriteAt(deep, "TORVELD.INI", SurroundingsSettings());
  in_child_ = [deep] { return fchdir(deep) == 0; };
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "");
  const int load = openat(deep, "load.txt", O_RDONLY);
  EXPECT_GE(load, 0);
  std::string bytes(SurroundingsLoad().size() + 1, '\0');
  bytes.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, read(load, bytes.data(), bytes.size()))));
  EXPECT_EQ(bytes, SurroundingsLoad());
  close(load);
  close(deep);
  const int top = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  RemoveAt(top, level.c_str());
  close(top);
}

TEST_F(ProgramTest, ClosedStandardStreamsKeepTheConsoleOutOfTheFiles) {
  // brindle4 <&- >&-, with a code that is not found after the first block
  // of the load list is written, so that a console line comes after the cut.
  // The program finds the closed streams with one poll, or, where that poll
  // fails, by looking at each stream by itself.
  std::vector<std::string> codes = {"CH01"};
  for (int i = 2; i <= 19; ++i) codes.push_back(Filler(i));
  codes.push_back("CH31");
  for (const bool poll_fails : {false, true}) {
    SCOPED_TRACE(poll_fails ? "the poll of the three fails" : "the poll of the three works");
    scratch_.Clear();
    WriteRun(Dump({Record(" 1 CH01"), "", "", ""}), Settings(codes));
    in_child_ = [poll_fails] {
      return close(0) == 0 && close(1) == 0 && (!poll_fails || system_calls::FailPolls(3, ENOMEM));
    };
    const Result result = Run();
    if (result.status == kNoSurroundings) SKIP_OR_FAIL_UNDER_CI("no seccomp filter on this system");
    EXPECT_EQ(result.status, kExitDone);
    EXPECT_EQ(Read("load.txt"),
              Loaded("CH01") + Fillers(2, 19) + Placeholders("CH31") + Fillers(21));
    EXPECT_EQ(Read("scan.out"), Dump({Record(" 1 CH01"), "", "", ""}));
  }
}

TEST_F(ProgramTest, ReadRefusedDuringTheFillIsReported) {
  // A dump of three blocks; the system refuses the second read, the first
  // that the fill makes (as strace -e inject=read:error=EIO:when=2 would
  // for the dump's reads). The records behind it are not dropped without a
  // word: the run ends with a report.
  std::vector<std::string> records;
  for (int i = 1; i <= 12; ++i) records.push_back(Record(" " + std::to_string(i) + " CH01"));
  const std::string dump = Dump(records);
  ASSERT_GT(dump.size(), 1024u);
  static const struct {
    int err;
    const char* message;
    const char* under_wine;  // Wine's reading of EIO: a disk that is not ready
  } cases[] = {
      {EIO, "Device I/O error", "Disk not ready"},
      {EINVAL, "Path/File access error", "Path/File access error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    scratch_.Clear();
    WriteRun(dump, Settings({"CH01"}));
    int dump_reads = 0;
    read_fault_ = [&](const std::string& path) {
      return path.ends_with("/scan.out") && ++dump_reads == 2 ? c.err : 0;
    };
    const Result result = Run();
    if (result.status == kNoSurroundings) SKIP_OR_FAIL_UNDER_CI("no seccomp listener here");
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(result.console, Report(kRunner != nullptr ? c.under_wine : c.message, "0B7C:2020"));
    EXPECT_EQ(Read("load.txt"), "");
    EXPECT_EQ(Read("scan.out"), dump);
  }
}

TEST_F(ProgramTest, ConsoleWaitsForRoomInAFullNonBlockingPipe) {
  // A parent that shares a non-blocking pipe of one page, and reads it only
  // once the program waits for room: every console byte arrives.
  if (!system_calls::CanSeeSystemCalls(getpid())) {
    SKIP_OR_FAIL_UNDER_CI("this system does not show /proc/PID/syscall");
  }
  const LongRun run = LongCodesRun();
  WriteRun(Dump({Record(" 1 CH01")}), Settings(run.codes));
  const std::string& all_lines = run.load;
  const std::string& console = run.console;
  const Result result = Run(Output::kReadOnceWaitingForRoom);
  EXPECT_TRUE(result.waited_for_room);
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console.size(), console.size());
  EXPECT_TRUE(result.console == console);
  EXPECT_EQ(Read("load.txt"), all_lines);
}

TEST_F(ProgramTest, LoadFileAFifoReceivesTheWholeList) {
  // mkfifo load.txt; cat load.txt >got & brindle4
  WriteRun(SurroundingsDump(), SurroundingsSettings());
  ASSERT_EQ(mkfifo(PathOf("load.txt").c_str(), 0644), 0);
  std::string got;
  std::thread reader([&] {
    const int fd = open(PathOf("load.txt").c_str(), O_RDONLY);
    if (fd < 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
      got.append(buffer, static_cast<std::size_t>(n));
    close(fd);
  });
  const Result result = Run();
  reader.join();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(got, SurroundingsLoad());
}

TEST_F(ProgramTest, LoadFileStandardOutputThroughALinkGoesDownThePipe) {
  // ln -s /dev/stdout load.txt; brindle4 | cat
  WriteRun(SurroundingsDump(), SurroundingsSettings());
  ASSERT_EQ(symlink("/dev/stdout", PathOf("load.txt").c_str()), 0);
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, SurroundingsLoad());
}

TEST_F(ProgramTest, FileSizeLimitIsADiskFull) {
  // (ulimit -f 1; brindle4): 1024 bytes, two blocks of the load list.
  WriteRun(SurroundingsDump(), SurroundingsSettings());
  in_child_ = [] {
    signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it
    const rlimit limit = {1024, 1024};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  const Result result = Run();
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(BeforeReport(result.console, "Disk full"), "");
  ReportAddress(result.console, "Disk full");
  EXPECT_EQ(Read("load.txt"), SurroundingsLoad().substr(0, 1024));
}

// A write to "load.txt" that the system answers with 0, having written
// nothing (strace -e inject=write:retval=0): reported as the medium full,
// once, not tried again without end. The program writes "load.txt" in
// blocks of 512 bytes; the sanitizers' own writes are other sizes.
TEST_F(ProgramTest, AWriteThatWritesNothingIsReported) {
  WriteRun(SurroundingsDump(), SurroundingsSettings());
  in_child_ = [] { return system_calls::FailWrites(512, 0); };
  const Result result = Run();
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(BeforeReport(result.console, "Disk full"), "");
  ReportAddress(result.console, "Disk full");
  EXPECT_EQ(Read("load.txt"), "");
}

TEST_F(ProgramTest, InterruptIgnoredByTheCallerStaysIgnored) {
  // trap '' INT in a wrapper: the interrupt after the first line changes
  // nothing. The codes are long enough that the console output outgrows
  // the pipe, so the run is still composing when the interrupt arrives.
  const LongRun run = LongCodesRun();
  WriteRun(Dump({Record(" 1 CH01")}), Settings(run.codes));
  const std::string& all_lines = run.load;
  const std::string& console = run.console;
  in_child_ = [] { return signal(SIGINT, SIG_IGN) != SIG_ERR; };
  const Result result = Run(Output::kInterruptAfterFirstLine);
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, console);
  EXPECT_EQ(Read("load.txt"), all_lines);
}

// --- Interruption and start-up ---------------------------------------------

TEST_F(ProgramTest, InterruptEndsTheRunWithWholeLines) {
  const LongRun run = LongCodesRun();
  WriteRun(Dump({Record(" 1 CH01")}), Settings(run.codes));
  const Result result = Run(Output::kInterruptAfterFirstLine);
  EXPECT_EQ(result.status, 130);
  ASSERT_GE(result.console.size(), 7u);
  EXPECT_EQ(result.console.substr(result.console.size() - 7), "*Break*");
  const std::string& all_lines = run.load;
  const std::string load = Read("load.txt");
  EXPECT_LT(load.size(), all_lines.size());
  EXPECT_EQ(load, all_lines.substr(0, load.size()));
  EXPECT_TRUE(load.empty() || load.substr(load.size() - 2) == "\r\n");
}

// SIGTERM, SIGHUP and SIGQUIT from outside end the run at its next check:
// the files closed on whole lines as the break closes them, without
// "*Break*", and the program ended by the signal.
TEST_F(ProgramTest, SignalsThatAskTheProgramToEndCloseTheFilesOnWholeLines) {
  const LongRun run = LongCodesRun();
  WriteRun(Dump({Record(" 1 CH01")}), Settings(run.codes));
  const std::string& all_lines = run.load;
  const std::string& console = run.console;
  in_child_ = NoCoreDump;
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    signal_after_first_line_ = signal;
    const Result result = Run(Output::kInterruptAfterFirstLine);
    EXPECT_EQ(result.status, 128 + signal);
    EXPECT_LT(result.console.size(), console.size());
    EXPECT_TRUE(console.starts_with(result.console));  // no "*Break*"
    const std::string load = Read("load.txt");
    EXPECT_LT(load.size(), all_lines.size());
    EXPECT_TRUE(all_lines.starts_with(load));
    EXPECT_TRUE(load.empty() || load.ends_with("\r\n"));
  }
}

// Standard output a pipe that nobody reads, and more console lines than it
// holds: the run waits for room in it, and one break or one signal that asks
// the program to end takes it there at once. The console is what the pipe
// took, "load.txt" whole lines.
TEST_F(ProgramTest, AWaitForRoomOnStandardOutputGivesWayToOneSignal) {
  std::vector<std::string> codes;
  for (int i = 1; i <= 56; ++i) codes.push_back(std::string(3000, 'A' + i % 26));
  WriteRun(Dump({Record(" 1 CH01")}), Settings(codes));
  const Result whole = Run();
  const std::string all_lines = Read("load.txt");
  using system_calls::Blocked;
  in_child_ = NoCoreDump;
  static constexpr struct {
    int signal;
    int status;
  } cases[] = {
      {SIGINT, kExitBreak},     {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP},
      {SIGQUIT, 128 + SIGQUIT}, {SIGUSR1, 128 + SIGUSR1}, {SIGALRM, 128 + SIGALRM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    bool ended_at_once = false;
    while_running_ = [&](pid_t pid) {
      ASSERT_TRUE(system_calls::AwaitThat(
          [&] { return system_calls::BlockedIn(pid) == Blocked::kWriting; }));
      kill(pid, c.signal);
      ended_at_once =
          system_calls::AwaitThat([&] { return system_calls::BlockedIn(pid) == Blocked::kEnded; });
    };
    const Result result = Run();
    EXPECT_TRUE(ended_at_once);
    EXPECT_EQ(result.status, c.status);
    EXPECT_LT(result.console.size(), whole.console.size());
    EXPECT_TRUE(whole.console.starts_with(result.console));
    const std::string load = Read("load.txt");
    EXPECT_TRUE(all_lines.starts_with(load));
    EXPECT_TRUE(load.empty() || load.ends_with("\r\n"));
  }
}

// A run's file that is a FIFO whose other end never comes or stops: the run
// waits in the open, a read or a write, and one break or one signal that
// asks the program to end takes it there at once. "load.txt" is untouched
// when it was not opened yet, else whole lines.
TEST_F(ProgramTest, AWaitForTheOtherEndOfAFifoGivesWayToOneSignal) {
  std::vector<std::string> codes;
  // Lines shorter than a block, more of them than a one-page pipe holds.
  for (int i = 1; i <= 56; ++i) codes.push_back(std::string(200, 'A' + i % 26));
  const std::string dump = Dump({Record(" 1 CH01")});
  const std::string settings = Settings(codes);
  WriteRun(dump, settings);
  Run();
  const std::string all_lines = Read("load.txt");
  using system_calls::Blocked;
  enum class Fifo { kDump, kSettings, kLoadNoReader, kLoadReaderStops };
  static constexpr struct {
    const char* what;
    Fifo fifo;
    Blocked waits_in;
  } kFifos[] = {
      {"scan.out with no writer", Fifo::kDump, Blocked::kWaitingForInput},
      {"TORVELD.INI with no writer", Fifo::kSettings, Blocked::kWaitingForInput},
      {"load.txt with no reader", Fifo::kLoadNoReader, Blocked::kOpening},
      {"load.txt whose reader stops", Fifo::kLoadReaderStops, Blocked::kWaitingForRoom},
  };
  static constexpr struct {
    int signal;
    int status;
  } kSignals[] = {{SIGINT, kExitBreak}, {SIGTERM, 128 + SIGTERM}, {SIGUSR1, 128 + SIGUSR1}};
  // The console goes nowhere: only the FIFO holds the run.
  in_child_ = [] {
    const int null = open("/dev/null", O_WRONLY);
    return NoCoreDump() && null >= 0 && dup2(null, 1) == 1;
  };
  for (const auto& f : kFifos) {
    for (const auto& c : kSignals) {
      SCOPED_TRACE(std::string(f.what) + ", " + strsignal(c.signal));
      for (const char* name : {"scan.out", "TORVELD.INI", "load.txt"})
        std::remove(PathOf(name).c_str());
      WriteRun(dump, settings);
      const char* fifo = f.fifo == Fifo::kDump       ? "scan.out"
                         : f.fifo == Fifo::kSettings ? "TORVELD.INI"
                                                     : "load.txt";
      std::remove(PathOf(fifo).c_str());
      ASSERT_EQ(mkfifo(PathOf(fifo).c_str(), 0644), 0);
      if (f.fifo == Fifo::kDump) Write("load.txt", kOldLoad);
      // The reader that never reads, or the writer that never writes, held
      // open by the test; none for the FIFO whose other end never comes.
      int other = -1;
      if (f.fifo == Fifo::kLoadReaderStops) {
        other = open(PathOf(fifo).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(other, 0);
        ASSERT_GT(fcntl(other, F_SETPIPE_SZ, 4096), 0);
      }
      bool ended_at_once = false;
      while_running_ = [&](pid_t pid) {
        ASSERT_TRUE(
            system_calls::AwaitThat([&] { return system_calls::BlockedIn(pid) == f.waits_in; }));
        kill(pid, c.signal);
        ended_at_once = system_calls::AwaitThat(
            [&] { return system_calls::BlockedIn(pid) == Blocked::kEnded; });
      };
      const Result result = Run();
      EXPECT_TRUE(ended_at_once);
      EXPECT_EQ(result.status, c.status);
      // "scan.out" waits in its open, before "load.txt" is opened.
      if (f.fifo == Fifo::kDump) {
        EXPECT_EQ(Read("load.txt"), kOldLoad);
      }
      if (f.fifo == Fifo::kSettings) {
        const std::string load = Read("load.txt");
        EXPECT_TRUE(all_lines.starts_with(load));
        EXPECT_TRUE(load.empty() || load.ends_with("\r\n"));
      }
      if (f.fifo == Fifo::kLoadReaderStops) {
        std::string load;
        char buffer[4096];
        for (ssize_t n; (n = read(other, buffer, sizeof buffer)) > 0;) load.append(buffer, n);
        close(other);
        EXPECT_FALSE(load.empty());
        EXPECT_TRUE(all_lines.starts_with(load)) << load.size() << " bytes";
        EXPECT_TRUE(load.ends_with("\r\n")) << load.size() << " bytes";
      }
      EXPECT_EQ(ReadFile(PathOf(f.fifo == Fifo::kDump ? "TORVELD.INI" : "scan.out")),
                f.fifo == Fifo::kDump ? settings : dump);
    }
  }
}

// "scan.out" that never ends: /dev/zero and a sparse file give a first
// header line of NUL bytes, read without end; a FIFO that nobody writes to
// waits. An interrupt and the signals that ask the program to end reach the
// run there at once; "load.txt" is left as after a break after the fill,
// emptied, but for the FIFO, which waits in its open, before "load.txt" is
// opened, and leaves an old one untouched.
TEST_F(ProgramTest, AnEndlessDumpIsBroken) {
  static const struct {
    const char* what;
    EndlessDump dump;
    int signal;
  } cases[] = {
      {"/dev/zero, SIGINT", EndlessDump::kZeros, SIGINT},
      {"a sparse file, SIGINT", EndlessDump::kSparse, SIGINT},
      {"a FIFO, SIGINT", EndlessDump::kFifo, SIGINT},
      {"/dev/zero, SIGTERM", EndlessDump::kZeros, SIGTERM},
      {"a sparse file, SIGQUIT", EndlessDump::kSparse, SIGQUIT},
      {"a FIFO, SIGHUP", EndlessDump::kFifo, SIGHUP},
  };
  in_child_ = NoCoreDump;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Clear();
    Write("TORVELD.INI", Settings({"CH01"}));
    Write("load.txt", kOldLoad);
    const int writer = MakeEndlessDump(PathOf("scan.out"), c.dump);
    while_running_ = [&](pid_t pid) {
      // Reading the dump: waiting for the FIFO's input, or a megabyte in.
      const bool reading = system_calls::AwaitThat([&] {
        return c.dump == EndlessDump::kFifo
                   ? system_calls::BlockedIn(pid) == system_calls::Blocked::kWaitingForInput
                   : system_calls::BytesRead(pid) >= (1 << 20);
      });
      EXPECT_TRUE(reading);
      kill(pid, c.signal);
      const bool ended = system_calls::AwaitThat(
          [&] { return system_calls::BlockedIn(pid) == system_calls::Blocked::kEnded; });
      if (!ended) {
        ADD_FAILURE() << "the run goes on";
        kill(pid, SIGKILL);
      }
    };
    const Result result = Run();
    if (writer >= 0) close(writer);
    const bool breaks = c.signal == SIGINT;
    EXPECT_EQ(result.status, breaks ? kExitBreak : 128 + c.signal);
    EXPECT_EQ(result.console, breaks ? "*Break*" : "");
    EXPECT_EQ(Read("load.txt"), c.dump == EndlessDump::kFifo ? kOldLoad : "");
  }
}

#ifndef BRINDLE4_SANITIZED
#error "the build says whether the program runs under the sanitizers"
#endif

TEST_F(ProgramTest, TooLittleMemoryForTheTextsAtStartUp) {
#if BRINDLE4_SANITIZED
  GTEST_SKIP() << "the address sanitizer needs far more address space than the limit leaves";
#else
  WriteRun(Dump({Record(" 1 CH01")}), Settings({"CH01"}));
  // Enough to start (under 3 MiB linked as a static PIE, about 6 MiB
  // linked dynamically), never enough for the 8 MiB of texts on top.
  address_space_limit_ = 8 << 20;
  const Result result = Run();
  EXPECT_EQ(result.console, "\r\nOut of memory\r\n");
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_FALSE(Exists("load.txt"));
#endif
}

TEST_F(ProgramTest, RunsOnASmallStack) {
  // (ulimit -s 16; brindle4) on records and codes at their longest: no
  // function keeps more than a few KiB on the stack. The environment, which
  // the program does not read, is left out, so that it takes none of the
  // stack either.
#if BRINDLE4_SANITIZED
  GTEST_SKIP() << "the address sanitizer's own frames need a larger stack";
#else
  std::vector<std::string> records;
  for (int k = 1; k <= 7; ++k) {
    std::string record = Record(" " + std::to_string(k) + " CH0" + std::to_string(k));
    record.resize(32766, 'A');
    records.push_back(record);
  }
  std::vector<std::string> codes = {std::string(16000, 'A')};
  std::string console;
  std::string load = Loaded(codes[0]);
  for (int j = 2; j <= 56; ++j) {
    codes.push_back(std::string(16000 - j, 'A') + static_cast<char>('B' + j % 20));
    console += "CODE NOT FOUND FOR \r\n" + codes.back() + "\r\n";
    load += Placeholders(codes.back());
  }
  WriteRun(Dump(records), Settings(codes));
  in_child_ = [] {
    static char* no_environment[] = {nullptr};
    environ = no_environment;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
    limit.rlim_cur = 16 << 10;
    return setrlimit(RLIMIT_STACK, &limit) == 0;
  };
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, console);
  EXPECT_EQ(Read("load.txt"), load);
#endif
}

// --- Inputs saved in another form ---------------------------------------------

// `text` as UTF-16 with its byte-order mark, as Notepad's "Unicode" and
// PowerShell's > save it: little-endian, or big-endian.
std::string Utf16(std::string_view text, bool little_endian) {
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : text) bytes += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return bytes;
}

TEST_F(ProgramTest, Utf16InputsAreRefused) {
  static const struct {
    const char* name;
    bool little_endian;
    const char* address;
  } cases[] = {
      {"scan.out", true, "0B7C:2040"},
      {"scan.out", false, "0B7C:2040"},
      {"TORVELD.INI", true, "0B7C:30A0"},
      {"TORVELD.INI", false, "0B7C:30A0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.little_endian ? " UTF-16LE" : " UTF-16BE"));
    scratch_.Clear();
    WriteRun(SurroundingsDump(), SurroundingsSettings());
    const std::string input = Utf16(Read(c.name), c.little_endian);
    Write(c.name, input);
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(result.console, Report("Path/File access error", c.address));
    EXPECT_EQ(Read(c.name), input);
    EXPECT_EQ(Read("load.txt"), "");
  }
}

TEST_F(ProgramTest, Utf8ByteOrderMarkIsHarmless) {
  // It stands in the first header line and in the title, which are not used.
  WriteRun("\xEF\xBB\xBF" + SurroundingsDump(), "\xEF\xBB\xBF" + SurroundingsSettings());
  const Result result = Run();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(Read("load.txt"), SurroundingsLoad());
}

// --- The command line ---------------------------------------------------------

// Runs with arguments in a directory with the bundled example's files.
class CommandLineTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    for (const char* name : {"scan.out", "TORVELD.INI", "expected-load.txt"}) {
      example_[name] = ReadFile(std::string(kExamples) + "/" + name);
    }
  }

  // The example's inputs.
  void WriteExample() {
    Write("scan.out", example_["scan.out"]);
    Write("TORVELD.INI", example_["TORVELD.INI"]);
  }

  // Every file of the scratch directory with its bytes.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const std::string& name : Names()) contents[name] = Read(name);
    return contents;
  }

  std::map<std::string, std::string> example_;
};

TEST_F(CommandLineTest, HelpAndVersionChangeNothing) {
  for (const char* argument : {"--help", "-h", "-?", "--version"}) {
    for (const bool with_load_file : {true, false}) {
      SCOPED_TRACE(std::string(argument) + (with_load_file ? " with" : " without") + " load.txt");
      scratch_.Clear();
      WriteExample();
      // Not the lines a run writes, so that a run in disguise shows.
      if (with_load_file) Write("load.txt", "CH01 .......old line\r\n");
      const std::vector<std::string> names = Names();
      const auto before = Contents();
      arguments_ = {argument};
      capture_errors_ = true;
      const Result result = Run();
      EXPECT_EQ(result.status, kExitDone);
      EXPECT_EQ(Names(), names);
      for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(Read(name) == bytes) << name << " changed";
      }
      if (std::string_view(argument) == "--version") {
        EXPECT_EQ(result.console, "brindle4 " BRINDLE4_VERSION + std::string(LineEnd()));
      } else {
        // The whole usage, in the words of the system the program is for.
        EXPECT_EQ(result.console, kRunner == nullptr ? kPosixUsage : kWindowsUsage);
      }
      EXPECT_EQ(result.errors, "");
    }
  }
}

// Any other command line: the run of a plain "brindle4", byte for byte, and
// one line on standard error when there were arguments.
TEST_F(CommandLineTest, OtherCommandLinesRunTheJob) {
  static const std::vector<std::string> lines[] = {
      {},           {"--help", "extra"},
      {"-h", "-h"}, {"--version", "--help"},
      {"--HELP"},   {"help"},
      {"-H"},       {""},
      {"u1"},
  };
  for (const auto& line : lines) {
    std::string trace = "brindle4";
    for (const std::string& argument : line) trace += " [" + argument + "]";
    SCOPED_TRACE(trace);
    WriteExample();
    Write("load.txt", "old contents\r\n");
    arguments_ = line;
    capture_errors_ = true;
    const Result result = Run();
    EXPECT_EQ(result.status, kExitDone);
    EXPECT_EQ(result.console, NotFound("CH31") + NotFound("CH99") + NotFound("AUD11"));
    EXPECT_EQ(Read("load.txt"), example_["expected-load.txt"]);
    EXPECT_EQ(result.errors, line.empty()         ? ""
                             : kRunner == nullptr ? "brindle4: the arguments are ignored; the run "
                                                    "uses the current directory\n"
                                                  : "brindle4: the arguments are ignored; the run "
                                                    "uses the current folder\r\n");
  }
}

// --- The place in a failure report ----------------------------------------------

// Failures that real files cause, with the addresses the manual gives them.
TEST_F(ProgramTest, ReportNamesTheFailingStep) {
  std::string short_settings = "TORVELD BAY 07 AUTOROLL\r\n3\r\n" + std::string(kMarker) + "\r\n";
  for (int i = 1; i <= 55; ++i) short_settings += Filler(i) + "\r\n";
  const std::string dump = Dump({Record(" CH01"), "", "", ""});
  static const struct {
    const char* what;
    const char* dump;      // nullptr: no "scan.out"; "dump": the usual one
    const char* settings;  // nullptr: no "TORVELD.INI"; "settings": the usual one
    const char* load;      // nullptr: no "load.txt"; "dir": a directory; "full": /dev/full
    const char* message;
    const char* address;
  } cases[] = {
      {"no dump", nullptr, "settings", nullptr, "File not found", "0B7C:1010"},
      {"load.txt a directory", "dump", "settings", "dir", "Path/File access error", "0B7C:1020"},
      {"dump of two lines", "ONE\r\nTWO\r\n", "settings", nullptr, "Input past end of file",
       "0B7C:2010"},
      {"no settings file", "dump", nullptr, nullptr, "File not found", "0B7C:3010"},
      {"second item 1E39", "dump", "1E39", nullptr, "Overflow", "0B7C:3030"},
      {"55 codes", "dump", "short", nullptr, "Input past end of file", "0B7C:3080"},
      {"record of 39 characters", "short", "settings", nullptr, "Illegal function call",
       "0B7C:4110"},
      {"load.txt a full device, first code found", "dump", "settings", "full", "Disk full",
       "0B7C:4180"},
      {"load.txt a full device, first code not found", "dump", "CH99", "full", "Disk full",
       "0B7C:4250"},
      {"a code of 32766 bytes, whose placeholder line would pass 32767", "dump", "long", nullptr,
       "Illegal function call", "0B7C:4240"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Clear();
    if (c.dump != nullptr) {
      const std::string_view which = c.dump;
      Write("scan.out", which == "dump"    ? dump
                        : which == "short" ? Dump({Record(" CH01").substr(0, 39), "", "", ""})
                                           : std::string(which));
    }
    if (c.settings != nullptr) {
      const std::string_view which = c.settings;
      Write("TORVELD.INI", which == "settings" ? Settings({"CH01"})
                           : which == "short"  ? short_settings
                           : which == "1E39"   ? Settings({"CH01"}, "1E39")
                           : which == "long"   ? Settings({std::string(32766, 'C')})
                                               : Settings({std::string(which)}));
    }
    if (c.load != nullptr) {
      if (std::string_view(c.load) == "dir") {
        std::filesystem::create_directory(PathOf("load.txt"));
      } else {
        std::filesystem::create_symlink("/dev/full", PathOf("load.txt"));
      }
    }
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(ReportAddress(result.console, c.message), c.address);
  }
}

// --- The line on standard error ----------------------------------------------------

// Common mistakes, each with the one line on standard error that follows
// the report, in the words of the program's system; the console and
// load.txt are those of the report alone.
TEST_F(ProgramTest, EachReportIsFollowedByItsLineOnStandardError) {
  const bool windows = kRunner != nullptr;
  const std::string lf_settings = [] {
    std::string settings = Settings({"CH01"});
    std::string lf;
    for (const char c : settings) {
      if (c != '\r') lf += c;
    }
    return lf;
  }();
  std::string utf16_settings = "\xFF\xFE";
  for (const char c : Settings({"CH01"})) utf16_settings += std::string{c, '\0'};
  const std::string lf_cure =
      "A file whose lines end in LF alone reads as one line: save it with CR LF line ends.";
  const struct {
    const char* what;
    bool dump;
    std::string settings;  // "": no TORVELD.INI
    const char* message;
    const char* address;
    std::string line;  // after "brindle4: ", without its line end
  } cases[] = {
      {"TORVELD.INI with LF line ends", true, lf_settings, "Input past end of file", "0B7C:3030",
       "TORVELD.INI ended while its second item was read (0B7C:3030). " + lf_cure},
      {"no scan.out", false, Settings({"CH01"}), "File not found", "0B7C:1010",
       // Under Wine, FormatMessage gives Wine's words.
       windows ? "scan.out could not be opened: File not found (0B7C:1010). Run brindle4 in the "
                 "folder that holds scan.out and TORVELD.INI."
               : "scan.out could not be opened: No such file or directory (0B7C:1010). Run "
                 "brindle4 in the directory that holds scan.out and TORVELD.INI."},
      {"TORVELD.INI saved as UTF-16", true, utf16_settings, "Path/File access error", "0B7C:30A0",
       "TORVELD.INI is saved as UTF-16 (0B7C:30A0). Save it again as plain text (ANSI, ASCII or "
       "UTF-8)."},
      {"TORVELD.INI of 55 codes", true, Settings({}).substr(0, Settings({}).rfind("SP-F56")),
       "Input past end of file", "0B7C:3080",
       "TORVELD.INI ended before its 56th code (0B7C:3080). It must hold 56 codes after "
       "[AUTOROLL CHANNELS], one to a line."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Clear();
    if (c.dump) Write("scan.out", Dump({Record(" 1 CH01"), "", "", ""}));
    if (!c.settings.empty()) Write("TORVELD.INI", c.settings);
    capture_errors_ = true;
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(result.console, Report(c.message, c.address));
    EXPECT_EQ(result.errors, "brindle4: " + c.line + std::string(LineEnd()));
    EXPECT_EQ(Exists("load.txt"), c.dump);
    if (c.dump) {
      EXPECT_EQ(Read("load.txt"), "");
    }
  }
  // The wrong marker: its console line, and the line after it.
  scratch_.Clear();
  WriteRun(Dump({Record(" 1 CH01"), "", "", ""}), Settings({"CH01"}, "3", "[AUTOROLL]"));
  capture_errors_ = true;
  const Result result = Run();
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(result.console, "TORVELD.INI FILE CORRUPTED.\r\n");
  EXPECT_EQ(result.errors,
            "brindle4: the third item of TORVELD.INI is not [AUTOROLL CHANNELS] "
            "(0B7C:3050). " +
                lf_cure + std::string(LineEnd()));
  EXPECT_EQ(Read("load.txt"), "");
}

// Standard error closed, or one of the run's files: the report and the
// files are as they were, and nothing reaches the file.
TEST_F(ProgramTest, NoLineGoesToAClosedStandardErrorOrToARunsFile) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "brindle4 2>&-" : "brindle4 2>load.txt");
    scratch_.Clear();
    Write("scan.out", Dump({Record(" 1 CH01"), "", "", ""}));  // no TORVELD.INI
    in_child_ = [this, closed] {
      if (closed) return close(2) == 0;
      const int file = open(PathOf("load.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      return file >= 0 && dup2(file, 2) == 2 && close(file) == 0;
    };
    const Result result = Run();
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(result.console, closed ? Report("File not found", "0B7C:3010")
                                     : Report("File already open", "0B7C:1020"));
    EXPECT_EQ(Read("load.txt"), "");
    EXPECT_EQ(Read("scan.out"), Dump({Record(" 1 CH01"), "", "", ""}));
  }
}

// Standard error appended to a run's file that the run has not opened yet,
// as it fails at its first file: the line is not written there either.
TEST_F(ProgramTest, NoLineGoesToARunsFileNotOpenedYet) {
  Write("TORVELD.INI", Settings({"CH01"}));  // no scan.out
  in_child_ = [this] {
    const int file = open(PathOf("TORVELD.INI").c_str(), O_WRONLY | O_APPEND);
    return file >= 0 && dup2(file, 2) == 2 && close(file) == 0;
  };
  const Result result = Run();
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(result.console, Report("File not found", "0B7C:1010"));
  EXPECT_EQ(Read("TORVELD.INI"), Settings({"CH01"}));
}

}  // namespace
}  // namespace brindle4
