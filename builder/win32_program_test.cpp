// Runs brindle4.exe as Windows runs it, from a Windows program, for what only
// Windows has: another program holding "load.txt" open, and standard output
// redirected to a file, where the C runtime's text mode would turn each 10
// into 13 10. Each test writes its files into a fresh directory and runs the
// program there, standard input from NUL. (The byte-exact cases of the
// program are in program_test.cpp, which runs brindle4.exe too.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "testing/usage_text.h"
#include "testing/win32_files.h"

namespace {

using brindle4::Contents;
using brindle4::Put;
using brindle4::Wide;

/// The program, found beside these tests when they start.
std::wstring Program() {
  static const std::wstring program = [] {
    const std::wstring name = Wide(BRINDLE4_BINARY_NAME);
    std::wstring full(MAX_PATH, L'\0');
    full.resize(GetFullPathNameW(name.c_str(), MAX_PATH, full.data(), nullptr));
    return full;
  }();
  return program;
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) out += std::string(line) + "\r\n";
  return out;
}

// A dump with one record that holds CH01, and a settings file whose codes
// are CH01, CH02 and 54 spare codes.
const std::string kDump = Lines({"TORVELD CHANNEL SCAN  V2.31", "SCANNED 1994-03-12 08:41:07",
                                 " NO CODE   TYPE       FIELD A           FIELD B",
                                 " 1 CH01 VIDEO        1A2B 3C4D 5E6F 7AB4 C5  9D   2E3F 4A5B "
                                 "6C7D 8ED6 E7  F8",
                                 "", "", ""});
const std::string kSettings = [] {
  std::string settings = Lines({"TORVELD BAY 07 AUTOROLL", "3", "[AUTOROLL CHANNELS]", "CH01"});
  settings += "CH02\r\n";
  for (int i = 3; i <= 56; ++i) settings += "SP-" + std::to_string(i) + "\r\n";
  return settings;
}();

struct Result {
  std::string console;
  DWORD status = 0xFFFFFFFF;
};

class Win32ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    for (unsigned attempt = 0;; ++attempt) {
      dir_ = std::wstring(temp) + L"brindle4-run-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(attempt);
      if (CreateDirectoryW(dir_.c_str(), nullptr)) break;
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    ASSERT_FALSE(Program().empty());
  }

  void TearDown() override {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileW((dir_ + L"\\" + found.cFileName).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(dir_.c_str());
  }

  std::wstring PathOf(std::string_view name) const { return dir_ + L"\\" + Wide(name); }

  /// Runs the program in the scratch directory with `arguments` on its
  /// command line, standard output and standard error into `output` (a file
  /// of the directory), and returns what it wrote there. With `error`,
  /// standard error goes there instead of to `output`; with `redirected`,
  /// standard output goes there instead, and the console is what standard
  /// error wrote. Those two are opened as a shell opens them: ">name" cuts,
  /// ">>name" appends.
  Result Run(std::string_view output = "console.out", const std::wstring& arguments = L"",
             std::string_view error = "", std::string_view redirected = "") {
    Result result;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileW(PathOf(output).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const auto shell_opened = [&](std::string_view redirection) {
      const bool append = redirection.starts_with(">>");
      const HANDLE file =
          CreateFileW(PathOf(redirection.substr(append ? 2 : 1)).c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                      append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (append) SetFilePointer(file, 0, nullptr, FILE_END);
      return file;
    };
    const HANDLE err = error.empty() ? out : shell_opened(error);
    const HANDLE stdout_handle = redirected.empty() ? out : shell_opened(redirected);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE ||
        stdout_handle == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "cannot make the standard handles: error " << GetLastError();
      return result;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = stdout_handle;
    startup.hStdError = redirected.empty() ? err : out;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + Program() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    if (!CreateProcessW(Program().c_str(), command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                        nullptr, dir_.c_str(), &startup, &process)) {
      ADD_FAILURE() << "cannot start the program: error " << GetLastError();
    } else {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &result.status);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    CloseHandle(in);
    CloseHandle(out);
    if (err != out) CloseHandle(err);
    if (stdout_handle != out) CloseHandle(stdout_handle);
    result.console = Contents(PathOf(output));
    return result;
  }

  std::wstring dir_;
};

/// The system's words for a sharing violation, as FormatMessage gives
/// them, without their full stop and line end ("The process cannot access
/// the file because it is being used by another process"; Wine's are
/// shorter).
std::string SharingViolation() {
  char words[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                ERROR_SHARING_VIOLATION, 0, words, sizeof words, nullptr);
  while (length > 0 && (words[length - 1] == '\r' || words[length - 1] == '\n' ||
                        words[length - 1] == ' ' || words[length - 1] == '.')) {
    --length;
  }
  return std::string(words, length);
}

/// The failure report of `message` at `address` on standard output.
std::string Report(std::string_view message, std::string_view address) {
  return "\r\n" + std::string(message) + " in line No line number in module BRINDLE4 at address " +
         std::string(address) + "\r\n";
}

TEST_F(Win32ProgramTest, RedirectedConsoleGetsCrLfOnlyOnce) {
  Put(PathOf("scan.out"), kDump);
  Put(PathOf("TORVELD.INI"), kSettings);
  const Result result = Run();
  EXPECT_EQ(result.status, 0u);
  EXPECT_EQ(result.console, "CODE NOT FOUND FOR CH02\r\n");
  const std::string load = Contents(PathOf("load.txt"));
  EXPECT_EQ(load.substr(0, 82),
            "CH01 .......1A2B 3C4D 5E6F 7A B4C5 [9D]\r\n"
            "CH01 .......2E3F 4A5B 6C7D 8E D6E7 [F8]\r\n");
  EXPECT_EQ(load.find("\r\r"), std::string::npos);
  std::size_t lines = 0;
  for (std::size_t at = load.find("\r\n"); at != std::string::npos;
       at = load.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 112u);  // two for each code
  EXPECT_EQ(load.substr(load.size() - 42), "SP-56 .......0000 0000 0000 00 0000 [00]\r\n");
}

TEST_F(Win32ProgramTest, LoadFileHeldByAnotherProgramIsReportedWith70) {
  Put(PathOf("scan.out"), kDump);
  Put(PathOf("TORVELD.INI"), kSettings);
  Put(PathOf("load.txt"), "held\r\n");
  for (const DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
    SCOPED_TRACE(share);
    // Held under another case of its name: still the same file.
    const HANDLE held = CreateFileW(PathOf("LOAD.TXT").c_str(), GENERIC_READ | GENERIC_WRITE, share,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Result result = Run();
    CloseHandle(held);
    EXPECT_EQ(result.status, 1u);
    // The report, then on standard error (the same file) its line, in the
    // system's words.
    EXPECT_EQ(result.console,
              Report("Permission denied", "0B7C:1020") +
                  "brindle4: load.txt is held by another program: " + SharingViolation() +
                  " (0B7C:1020). Close it in the program that holds it (an editor, a spreadsheet, "
                  "another brindle4) and run again.\r\n");
    EXPECT_EQ(Contents(PathOf("load.txt")), "held\r\n");
  }
}

TEST_F(Win32ProgramTest, DumpHeldWithoutSharingIsReportedWith70) {
  Put(PathOf("scan.out"), kDump);
  Put(PathOf("TORVELD.INI"), kSettings);
  const HANDLE held = CreateFileW(PathOf("SCAN.OUT").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Result result = Run();
  CloseHandle(held);
  EXPECT_EQ(result.status, 1u);
  EXPECT_EQ(result.console,
            Report("Permission denied", "0B7C:1010") +
                "brindle4: scan.out is held by another program: " + SharingViolation() +
                " (0B7C:1010). Close it in the program that holds it (an editor, a spreadsheet, "
                "another brindle4) and run again.\r\n");
  EXPECT_EQ(Contents(PathOf("load.txt")), "<missing>");
}

TEST_F(Win32ProgramTest, StandardStreamOnOneOfTheRunsFilesIsRefused) {
  // The run ends with 55 at the opening of that file, before it reads or
  // writes it; the report goes to the other stream.
  static const struct {
    const char* error;       // standard error, or "": with standard output
    const char* redirected;  // standard output, or "": console.out
    const char* address;
    const char* load;  // what load.txt holds after
    const char* file;  // the file opened at the address, whose line follows the report; "": none
  } cases[] = {
      {"", ">load.txt", "0B7C:1020", "", "load.txt"},
      {"", ">>scan.out", "0B7C:1010", "<missing>", "scan.out"},
      {">>TORVELD.INI", "", "0B7C:3010", "", ""},  // standard error is a run's file: no line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.redirected) + " 2" + c.error);
    DeleteFileW(PathOf("load.txt").c_str());
    Put(PathOf("scan.out"), kDump);
    Put(PathOf("TORVELD.INI"), kSettings);
    const Result result = Run("console.out", L"", c.error, c.redirected);
    EXPECT_EQ(result.status, 1u);
    const std::string line =
        *c.file == '\0' ? ""
                        : std::string("brindle4: ") + c.file +
                              " is already open as another of the run's files (" + c.address +
                              "). Send the console elsewhere, as brindle4 >brindle4.log.\r\n";
    EXPECT_EQ(result.console, Report("File already open", c.address) + line);
    EXPECT_EQ(Contents(PathOf("scan.out")), kDump);
    EXPECT_EQ(Contents(PathOf("TORVELD.INI")), kSettings);
    EXPECT_EQ(Contents(PathOf("load.txt")), c.load);
  }
}

TEST_F(Win32ProgramTest, SlashQuestionMarkAloneAnswersWithTheUsage) {
  Put(PathOf("scan.out"), kDump);
  Put(PathOf("TORVELD.INI"), kSettings);
  const Result help = Run("console.out", L"/?");
  EXPECT_EQ(help.status, 0u);
  // In Windows words, every line ending in CR LF, byte for byte.
  EXPECT_EQ(help.console, brindle4::kWindowsUsage);
  EXPECT_EQ(Contents(PathOf("load.txt")), "<missing>");
  // With another argument it is a run, said to ignore them on standard
  // error before the run's own lines.
  const Result run = Run("console.out", L"/? u1");
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.console,
            "brindle4: the arguments are ignored; the run uses the current folder\r\n"
            "CODE NOT FOUND FOR CH02\r\n");
  EXPECT_EQ(Contents(PathOf("load.txt")).substr(0, 41),
            "CH01 .......1A2B 3C4D 5E6F 7A B4C5 [9D]\r\n");
}

}  // namespace
