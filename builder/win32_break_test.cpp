// brindle4.exe broken while it waits on a pipe: run by a Windows program
// that shares its console with it (under Wine the console of a terminal),
// with standard output a pipe that nobody reads and more console lines than
// the pipe holds. Ctrl+C, sent to the console once the run has filled the
// pipe, ends the run as a break does, at the write that waits. Ctrl+Break
// takes the same way through the program's control handler; under Wine a
// Ctrl+Break sent so reaches no control handler, and the test cannot send
// it. (The other breaks of the program are in program_test.cpp.)
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "testing/win32_files.h"

namespace {

using brindle4::Contents;
using brindle4::Put;
using brindle4::Wide;

/// The status after a break.
constexpr DWORD kExitBreak = 130;

/// Sent to this program too: taken and dropped.
BOOL WINAPI IgnoreBreak(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

/// The full path of the program, found beside these tests.
std::wstring Program() {
  const std::wstring name = Wide(BRINDLE4_BINARY_NAME);
  std::wstring full(MAX_PATH, L'\0');
  full.resize(GetFullPathNameW(name.c_str(), MAX_PATH, full.data(), nullptr));
  return full;
}

/// A dump with one record, of CH01, and a settings file with CH01 and 55
/// codes that no record holds, each 3000 letters long: 55 console lines,
/// far more than the pipe holds.
void WriteRun(const std::wstring& dir) {
  Put(dir + L"\\scan.out",
      "TORVELD CHANNEL SCAN  V2.31\r\nSCANNED 1994-03-12 08:41:07\r\n"
      " NO CODE   TYPE       FIELD A           FIELD B\r\n"
      " 1 CH01 VIDEO        1A2B 3C4D 5E6F 7AB4 C5  9D   2E3F 4A5B 6C7D 8ED6 E7  F8\r\n"
      "\r\n\r\n\r\n");
  std::string settings = "TORVELD BAY 07 AUTOROLL\r\n3\r\n[AUTOROLL CHANNELS]\r\nCH01\r\n";
  for (int i = 2; i <= 56; ++i)
    settings += std::string(3000, static_cast<char>('A' + i % 26)) + "\r\n";
  Put(dir + L"\\TORVELD.INI", settings);
}

class Win32BreakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        << "these tests need a console on standard input";
    ASSERT_TRUE(SetConsoleCtrlHandler(IgnoreBreak, TRUE));
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    for (unsigned attempt = 0;; ++attempt) {
      dir_ = std::wstring(temp) + L"brindle4-break-" + std::to_wstring(GetCurrentProcessId()) +
             L"-" + std::to_wstring(attempt);
      if (CreateDirectoryW(dir_.c_str(), nullptr)) break;
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
  }
  void TearDown() override {
    for (const wchar_t* name : {L"scan.out", L"TORVELD.INI", L"load.txt"}) {
      DeleteFileW((dir_ + L"\\" + name).c_str());
    }
    RemoveDirectoryW(dir_.c_str());
    SetConsoleCtrlHandler(IgnoreBreak, FALSE);
  }

  std::wstring dir_;
};

TEST_F(Win32BreakTest, CtrlCWhileStandardOutputWaitsForItsReaderEndsTheRun) {
  WriteRun(dir_);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherited, 4096));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + Program() + L"\"";
  ASSERT_TRUE(CreateProcessW(Program().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             dir_.c_str(), &startup, &process))
      << GetLastError();
  CloseHandle(write);
  CloseHandle(in);
  // Ctrl+C is sent once the pipe holds the run's first lines, and again
  // until the run has ended: nobody reads the pipe, so the run ends only
  // if the break takes it in its wait.
  std::atomic<bool> ended{false};
  std::thread pressing([&] {
    while (!ended) {
      DWORD held = 0;
      PeekNamedPipe(read, nullptr, 0, nullptr, &held, nullptr);
      if (held > 0) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      Sleep(20);
    }
  });
  WaitForSingleObject(process.hProcess, INFINITE);
  ended = true;
  pressing.join();
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(read);
  EXPECT_EQ(status, kExitBreak);
  const std::string load = Contents(dir_ + L"\\load.txt");
  EXPECT_TRUE(load == "<missing>" || load.empty() || load.ends_with("\r\n")) << load.size();
}

}  // namespace
