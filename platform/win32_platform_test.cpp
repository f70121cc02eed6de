// What only the Win32 platform has: its names and paths, the attributes of
// a file it makes, sharing, devices, the printer, redirected standard
// output, the system's errors and the key records. What every file system
// does is in file_system_contract_test.cpp. Each test runs in a scratch
// directory of its own, which is the current directory while it runs.
#include "platform/win32_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_system.h"
#include "testing/test_support.h"
#include "testing/win32_files.h"

namespace brindle4 {
namespace {

// With the defaults a name is relative: no drive, not from the root. `Name({"sub", "Nul"})` stands
// for sub\Nul; a drive without `from_root` means the current directory of that drive.
FileName Name(std::vector<std::string> parts, char drive = 0, bool from_root = false) {
  FileName name;
  name.drive = drive;
  name.from_root = from_root;
  name.parts = std::move(parts);
  return name;
}

/// The names in the current directory.
std::set<std::string> NamesHere() {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(L"*", &found);
  // A search that cannot start gives the empty set, the same answer as for an empty directory.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    // The search also reports the directory itself and its parent; without them an empty scratch
    // directory compares equal to the empty set.
    if (name != L"." && name != L"..") names.insert(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Reads until a read gives 0 bytes, which is taken as the end. `chunk` sets the size of one read,
// not a limit on the text, and must be above 0.
std::string ReadAll(File& file, std::size_t chunk) {
  std::string text;
  std::vector<char> buffer(chunk);
  while (std::size_t count = file.Read(buffer).count) text.append(buffer.data(), count);
  return text;
}

/// The current directory, and its components for a name from the root.
std::wstring CurrentDirectory() {
  // With no buffer the call returns the size needed, terminator included; the second call returns
  // the length without it, so the resize drops the extra unit. For "C:\tmp" that is 7, then 6.
  std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
  path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
  return path;
}

class Win32PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the directory changes, since TearDown goes back to it.
    previous_ = CurrentDirectory();
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // Takes the first free number. The process id keeps runs at the same time apart, and a
    // directory left by an earlier process with the same id only moves the number on, from -0 to
    // -1. An error other than "already exists" ends the loop through the assertion, so it cannot
    // run forever on, say, a refused directory.
    for (unsigned attempt = 0;; ++attempt) {
      dir_ = std::wstring(temp) + L"brindle4-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(attempt);
      if (CreateDirectoryW(dir_.c_str(), nullptr)) break;
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  }

  void TearDown() override {
    // Windows does not remove a directory that is a process's current one, so the test steps out
    // of it first.
    SetCurrentDirectoryW(previous_.c_str());
    // The prefix lifts the MAX_PATH limit, which the tree made by the long path test exceeds. It
    // carries over to the entries, as RemoveTree builds their paths by appending to this one.
    RemoveTree(L"\\\\?\\" + dir_);
  }

  // Empties the directory depth first, then removes it. `path` comes without a trailing backslash.
  // Results are not checked: an entry that cannot be deleted stays, and so do the directories
  // above it.
  static void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring entry = path + L"\\" + name;
        // DeleteFileW refuses a read-only file, so the attributes are cleared before the entry is
        // deleted.
        SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveTree(entry);
        } else {
          DeleteFileW(entry.c_str());
        }
      } while (FindNextFileW(search, &found));
      // The search holds the directory open, so it is closed before the directory is removed
      // below.
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  /// The components of the scratch directory below its drive.
  std::vector<std::string> DirectoryParts() const {
    std::vector<std::string> parts;
    // Relies on a path that begins with a drive letter; "C:\Temp\brindle4-12-0" leaves
    // "Temp\brindle4-12-0", which gives the parts "Temp" and "brindle4-12-0".
    std::string rest = Narrow(dir_.substr(3));  // after "X:\"
    std::size_t start = 0;
    while (start <= rest.size()) {
      const std::size_t end = rest.find('\\', start);
      // For the last part `end` is npos, so the count is larger than what is left and substr stops
      // at the end of the text.
      const std::string part = rest.substr(start, end - start);
      if (!part.empty()) parts.push_back(part);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return parts;
  }
  char Drive() const { return static_cast<char>(dir_[0]); }

  // The printer's path is relative, so it lands in the scratch directory, provided the first write
  // to the printer comes after SetUp. Googletest builds a new fixture for each test, so each gets
  // its own platform.
  Win32Platform platform_{"printer.out"};
  std::wstring dir_;
  std::wstring previous_;
};

// --- Names and identity ------------------------------------------------------

TEST_F(Win32PlatformTest, EveryWayOfNamingAFileGivesItsIdentity) {
  Put("load.txt", "x");
  CreateDirectoryW(L"sub", nullptr);
  std::vector<std::string> from_root = DirectoryParts();
  // Differs from the file's name in case only, so the comparisons below also show that case does
  // not change the identity.
  from_root.push_back("LOAD.TXT");
  auto id_of = [&](const FileName& name) {
    const std::unique_ptr<File> file = platform_.OpenToRead(name);
    // Closed before the identity is asked for: a file must still know its id after Close.
    file->Close();
    return file->id();
  };
  const FileId load = id_of(Name({"load.txt"}));
  EXPECT_EQ(id_of(Name(from_root, 0, true)), load);
  EXPECT_EQ(id_of(Name(from_root, Drive(), true)), load);
  EXPECT_EQ(id_of(Name({"load.txt"}, Drive())), load);  // the drive's current directory
  // From here a name taken relative to the current directory would be looked up in "sub", so the
  // next check holds only if the name really starts at the root.
  ASSERT_TRUE(SetCurrentDirectoryW(L"sub"));
  EXPECT_EQ(id_of(Name(from_root, 0, true)), load);  // the root is the current drive's
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
}

TEST_F(Win32PlatformTest, PathsLongerThanMaxPathWork) {
  std::vector<std::string> parts;
  std::wstring path = L"\\\\?\\" + dir_;
  // Each turn adds 61 units, a backslash and 60 letters, until the path is longer than 300.
  // Starting at 54 units, the lengths are 115, 176, 237, 298 and 359, so five directories are
  // made. They are made one by one because CreateDirectoryW makes only the last component.
  for (char c = 'a'; path.size() <= MAX_PATH + 40; ++c) {
    parts.push_back(std::string(60, c));
    path += L"\\" + Wide(parts.back());
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  }
  parts.push_back("load.txt");
  const std::unique_ptr<File> file = platform_.OpenToWrite(Name(parts));
  file->Truncate();
  EXPECT_EQ(file->Write(std::string_view("deep")).count, 4u);
  file->Close();
  // Read through the test's own prefixed path, so the check does not depend on how the platform
  // turned the relative name into a path.
  EXPECT_EQ(Contents(path + L"\\load.txt"), "deep");
  parts.back() = "LOAD.TXT";
  const std::unique_ptr<File> read = platform_.OpenToRead(Name(parts));
  EXPECT_EQ(ReadAll(*read, 64), "deep");
  read->Close();
}

// --- Creating ------------------------------------------------------------------

TEST_F(Win32PlatformTest, OpenToWriteCreatesAnOrdinaryFile) {
  const std::unique_ptr<File> fresh = platform_.OpenToWrite(Name({"Fresh.Dat"}));
  fresh->Close();
  const DWORD attributes = GetFileAttributesW(L"Fresh.Dat");
  // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before single bits are
  // tested.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  // Only these three bits must be clear; others, such as the archive bit, may be set.
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            0u);
}

// --- Sharing -----------------------------------------------------------------

/// A handle that another program would hold on a file.
class Holder {
 public:
  // `share` is what the holder lets others do while it has the file open. A missing file is
  // created, and a failed open is not thrown but shown by `ok()`.
  Holder(const wchar_t* path, DWORD access, DWORD share)
      : handle_(CreateFileW(path, access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~Holder() {
    if (ok()) CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST_F(Win32PlatformTest, AFileHeldByAnotherProgramIsRefusedWith70) {
  // A failure of 0 means the open succeeds. Windows checks both sides: the new access must be
  // shared by the holder, and the holder's access by the new open. In the second row the holder
  // writes and shares reading, so a reader gets in and a writer meets a sharing violation, failure
  // 70.
  static const struct {
    const char* what;
    DWORD access;
    DWORD share;
    int read_failure;
    int write_failure;
  } cases[] = {
      {"held with no sharing", GENERIC_READ, 0, 70, 70},
      {"being written, reading shared", GENERIC_WRITE, FILE_SHARE_READ, 0, 70},
      {"being read, reading shared", GENERIC_READ, FILE_SHARE_READ, 0, 70},
      {"being read, all shared", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, 0},
  };
  Put("load.txt", "theirs");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Holder holder(L"LOAD.TXT", c.access, c.share);
    ASSERT_TRUE(holder.ok());
    std::unique_ptr<File> file;
    EXPECT_EQ(FailureOf([&] { file = platform_.OpenToRead(Name({"load.txt"})); }), c.read_failure);
    if (file) file->Close();
    // Forgets the reader, so that after a refused write `file` is null and the check below does
    // not close the reader again.
    file.reset();
    EXPECT_EQ(FailureOf([&] { file = platform_.OpenToWrite(Name({"load.txt"})); }),
              c.write_failure);
    if (file) file->Close();
  }
  // The last row lets the writer in, and the text is still whole: opening to write cuts nothing
  // until Truncate is called.
  EXPECT_EQ(Contents("load.txt"), "theirs");
}

TEST_F(Win32PlatformTest, AFileThisProgramWritesIsAlreadyOpenNotLocked) {
  // Stays open through the next two opens, which test what they should only while this writer is
  // there.
  const std::unique_ptr<File> writing = platform_.OpenToWrite(Name({"load.txt"}));
  // A second writer of the same file is told apart from another program's
  // lock; a reader shares the writing and finds the same file.
  EXPECT_EQ(FailureOf([&] { platform_.OpenToWrite(Name({"LOAD.TXT"})); }), 55);
  const std::unique_ptr<File> reading = platform_.OpenToRead(Name({"Load.txt"}));
  EXPECT_EQ(reading->id(), writing->id());
  // And a writer of a file this program reads opens, to be found the same.
  Put("scan.out", "dump");
  const std::unique_ptr<File> dump = platform_.OpenToRead(Name({"scan.out"}));
  const std::unique_ptr<File> dump_writer = platform_.OpenToWrite(Name({"SCAN.OUT"}));
  EXPECT_EQ(dump_writer->id(), dump->id());
  for (File* file : {writing.get(), reading.get(), dump.get(), dump_writer.get()}) file->Close();
}

// --- Devices -----------------------------------------------------------------

TEST_F(Win32PlatformTest, ReservedNamesAreDevicesAnywhere) {
  CreateDirectoryW(L"sub", nullptr);
  for (const FileName& name : {Name({"NUL"}), Name({"nul"}), Name({"sub", "Nul"})}) {
    SCOPED_TRACE(name.parts.back());
    const std::unique_ptr<File> out = platform_.OpenToWrite(name);
    EXPECT_EQ(out->kind(), FileKind::kCharacterDevice);
    out->Truncate();  // nothing to cut
    EXPECT_EQ(out->Write(std::string_view("gone")).count, 4u);
    out->Close();
    const std::unique_ptr<File> in = platform_.OpenToRead(name);
    char buffer[4];
    // A count of 0 is the end of the data, so NUL reads as an empty file.
    EXPECT_EQ(in->Read(buffer).count, 0u);
    in->Close();
  }
  EXPECT_EQ(NamesHere(), (std::set<std::string>{"sub"}));  // no file named NUL was made
}

// --- The printer -------------------------------------------------------------

TEST_F(Win32PlatformTest, PrinterIsOpenedOnFirstUseAndNeverCreated) {
  // The file is opened with OPEN_EXISTING, so a missing one is an error, and an error on opening
  // the printer that has no number of its own becomes 24. The failure is thrown before the handle
  // is kept, so the next write tries the open again.
  EXPECT_EQ(FailureOf([&] { platform_.WritePrinter("echo"); }), 24);
  EXPECT_EQ(NamesHere(), std::set<std::string>{});
  Put("printer.out", "before\r\n");
  // Opens the file that now exists and moves to its end, which is why "before" survives.
  platform_.WritePrinter("line\r\n");
  platform_.WritePrinter(std::string_view("\n\x1a", 2));
  // 8 bytes from Put, 6 from the first write and 2 from the second make 16; the bare line feed and
  // the 0x1A pass unchanged.
  EXPECT_EQ(Contents("printer.out"), std::string("before\r\nline\r\n\n\x1a", 16));
}

// --- Standard output, redirected -----------------------------------------------

/// Puts `handle` in place of standard output until destroyed.
class StdoutReplaced {
 public:
  // Changes the standard output of the whole process and does not own `handle`: the caller closes
  // it, after this object has put the previous one back.
  explicit StdoutReplaced(HANDLE handle) : previous_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StdoutReplaced() { SetStdHandle(STD_OUTPUT_HANDLE, previous_); }
  StdoutReplaced(const StdoutReplaced&) = delete;
  StdoutReplaced& operator=(const StdoutReplaced&) = delete;

 private:
  HANDLE previous_;
};

TEST_F(Win32PlatformTest, RedirectedStdoutGetsTheBytesAsTheyAre) {
  const HANDLE file = CreateFileW(L"out.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    // The inner scope ends before CloseHandle, so standard output does not refer to a closed
    // handle.
    const StdoutReplaced replaced(file);
    EXPECT_FALSE(platform_.StdoutIsTerminal());
    // A console would be given this as UTF-16 text. A file must get the same bytes: no line end
    // added or changed, the three-byte UTF-8 character left as it is, and 0x1A not taken as an
    // end.
    platform_.WriteStdout("one\r\ntwo\n\xe2\x98\xba\x1a");
    platform_.WriteStdout("");
  }
  CloseHandle(file);
  EXPECT_EQ(Contents("out.txt"), "one\r\ntwo\n\xe2\x98\xba\x1a");
}

TEST_F(Win32PlatformTest, RefusedStdoutIsIgnored) {
  HANDLE read_end;
  HANDLE write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // With no reader left, a write to the pipe is refused by the system. WriteStdout drops that
  // error and counts the bytes as written, so the test passes when nothing is thrown.
  CloseHandle(read_end);
  {
    const StdoutReplaced replaced(write_end);
    platform_.WriteStdout("nobody reads this");
  }
  {
    const StdoutReplaced replaced(nullptr);
    platform_.WriteStdout("no standard output at all");
    EXPECT_FALSE(platform_.StdoutIsTerminal());
    // Without a console screen buffer to ask, the width falls back to 80.
    EXPECT_EQ(platform_.TerminalColumns(), 80);
  }
  CloseHandle(write_end);
}

// --- The failure numbers of the system's errors --------------------------------

TEST(Win32Errors, ConditionsAreToldApartAsTheFailureTableSays) {
  using win32::FailureOfError;
  using win32::Operation;
  // The operation matters as much as the error. FailureOfError looks at the printer first, then at
  // device conditions, then at the operation: ERROR_NOT_READY is 71 when opening a file but 24 on
  // a device, and ERROR_SHARING_VIOLATION is 70 for a file but 24 for the printer. The pairs of
  // rows with the same error pin that order down.
  static const struct {
    DWORD error;
    Operation op;
    int failure;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, Operation::kOpenToRead, 53},
      {ERROR_TOO_MANY_OPEN_FILES, Operation::kOpenToRead, 53},
      {ERROR_PATH_NOT_FOUND, Operation::kOpenToRead, 76},
      {ERROR_PATH_NOT_FOUND, Operation::kOpenToWrite, 76},
      {ERROR_ACCESS_DENIED, Operation::kOpenToRead, 75},
      {ERROR_ACCESS_DENIED, Operation::kOpenToWrite, 75},
      {ERROR_TOO_MANY_OPEN_FILES, Operation::kOpenToWrite, 67},
      {ERROR_CANT_RESOLVE_FILENAME, Operation::kOpenToRead, 75},
      {ERROR_CANT_RESOLVE_FILENAME, Operation::kOpenToWrite, 75},
      {ERROR_NOT_ENOUGH_MEMORY, Operation::kOpenToRead, 7},
      {ERROR_OUTOFMEMORY, Operation::kOpenToWrite, 7},
      {ERROR_DEV_NOT_EXIST, Operation::kOpenToWrite, 68},
      {433, Operation::kOpenToRead, 68},  // ERROR_NO_SUCH_DEVICE
      {ERROR_CANNOT_MAKE, Operation::kOpenToWrite, 67},
      {ERROR_SHARING_VIOLATION, Operation::kOpenToWrite, 70},
      {ERROR_LOCK_VIOLATION, Operation::kTransfer, 70},
      {ERROR_WRITE_PROTECT, Operation::kOpenToWrite, 70},
      {ERROR_INVALID_DRIVE, Operation::kOpenToRead, 68},
      {ERROR_NOT_READY, Operation::kOpenToRead, 71},
      {ERROR_NOT_READY, Operation::kDeviceTransfer, 24},
      {ERROR_UNRECOGNIZED_MEDIA, Operation::kOpenToRead, 72},
      {ERROR_WRITE_FAULT, Operation::kTransfer, 25},
      {ERROR_CRC, Operation::kTransfer, 57},
      {ERROR_ACCESS_DENIED, Operation::kTransfer, 75},
      {ERROR_INVALID_HANDLE, Operation::kTransfer, 75},
      {ERROR_ACCESS_DENIED, Operation::kDeviceTransfer, 57},
      {ERROR_FILE_NOT_FOUND, Operation::kOpenPrinter, 24},
      {ERROR_SHARING_VIOLATION, Operation::kOpenPrinter, 24},
      {ERROR_OUT_OF_PAPER, Operation::kOpenPrinter, 27},
      {ERROR_OUT_OF_PAPER, Operation::kWritePrinter, 27},
      {ERROR_WRITE_FAULT, Operation::kWritePrinter, 25},
      {ERROR_NOT_READY, Operation::kWritePrinter, 24},
      {ERROR_INVALID_HANDLE, Operation::kWritePrinter, 57},
  };
  for (const auto& c : cases) {
    // The operation is shown by its place in the enum, counted from 0, so kTransfer appears as 2.
    SCOPED_TRACE("error " + std::to_string(c.error) + " in operation " +
                 std::to_string(static_cast<int>(c.op)));
    EXPECT_EQ(FailureOfError(c.error, c.op), c.failure);
  }
}

// --- The keys ------------------------------------------------------------------

TEST(Win32Keys, KeyEventsAsTheWatchSeesThem) {
  using win32::KeyOf;
  constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
  // The virtual key and the modifier state decide, not the character: S with Ctrl is kCtrlS even
  // when the character is 0, with Alt added it is kOther, and without Ctrl it is kOther too. Num
  // Lock alone counts as kShiftAlone but with Ctrl as kPause.
  static const struct {
    const char* what;
    bool down;
    unsigned virtual_key;
    wchar_t character;
    DWORD state;
    // Empty for an event that is no key press, as in both release rows; this differs from kOther,
    // which is a press.
    std::optional<Key> key;
  } cases[] = {
      {"Pause", true, VK_PAUSE, 0, 0, Key::kPause},
      {"Ctrl+NumLock as Pause", true, VK_PAUSE, 0, kCtrl, Key::kPause},
      {"Ctrl+NumLock", true, VK_NUMLOCK, 0, RIGHT_CTRL_PRESSED, Key::kPause},
      {"Ctrl+S", true, 'S', 0x13, kCtrl, Key::kCtrlS},
      {"Ctrl+S giving no character", true, 'S', 0, kCtrl, Key::kCtrlS},
      {"Ctrl+P", true, 'P', 0x10, kCtrl, Key::kCtrlP},
      {"Ctrl+P giving no character", true, 'P', 0, kCtrl, Key::kCtrlP},
      {"Ctrl+C as a key", true, 'C', 0x03, kCtrl, Key::kCtrlC},
      {"Ctrl+Break as a key", true, VK_CANCEL, 0x03, kCtrl, Key::kCtrlBreak},
      {"Insert", true, VK_INSERT, 0, 0, Key::kInsert},
      {"a letter", true, 'S', L's', 0, Key::kOther},
      {"Alt+Ctrl+S", true, 'S', 0, kCtrl | LEFT_ALT_PRESSED, Key::kOther},
      {"Esc", true, VK_ESCAPE, 0x1b, 0, Key::kOther},
      {"F1", true, VK_F1, 0, 0, Key::kOther},
      {"Enter", true, VK_RETURN, L'\r', 0, Key::kOther},
      {"a release", false, 'S', 0x13, kCtrl, std::nullopt},
      {"a release of Shift", false, VK_SHIFT, 0, 0, std::nullopt},
      {"Shift alone", true, VK_SHIFT, 0, SHIFT_PRESSED, Key::kShiftAlone},
      {"Ctrl alone", true, VK_CONTROL, 0, kCtrl, Key::kShiftAlone},
      {"Alt alone", true, VK_MENU, 0, LEFT_ALT_PRESSED, Key::kShiftAlone},
      {"Caps Lock", true, VK_CAPITAL, 0, CAPSLOCK_ON, Key::kShiftAlone},
      {"Num Lock", true, VK_NUMLOCK, 0, NUMLOCK_ON, Key::kShiftAlone},
      {"Scroll Lock", true, VK_SCROLL, 0, SCROLLLOCK_ON, Key::kShiftAlone},
      {"the Windows key", true, VK_LWIN, 0, 0, Key::kShiftAlone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeyOf(c.down, c.virtual_key, c.character, c.state), c.key);
  }
}

}  // namespace
}  // namespace brindle4
