// The files, the printer, redirected standard output and the key rules of
// the Win32 platform. Each test runs in a scratch directory of its own,
// which is the current directory while it runs.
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
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string ReadAll(File& file, std::size_t chunk) {
  std::string text;
  std::vector<char> buffer(chunk);
  while (std::size_t count = file.Read(buffer)) text.append(buffer.data(), count);
  return text;
}

/// The current directory, and its components for a name from the root.
std::wstring CurrentDirectory() {
  std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
  path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
  return path;
}

class Win32PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = CurrentDirectory();
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    for (unsigned attempt = 0;; ++attempt) {
      dir_ = std::wstring(temp) + L"brindle4-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(attempt);
      if (CreateDirectoryW(dir_.c_str(), nullptr)) break;
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  }

  void TearDown() override {
    SetCurrentDirectoryW(previous_.c_str());
    RemoveTree(L"\\\\?\\" + dir_);
  }

  static void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring entry = path + L"\\" + name;
        SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveTree(entry);
        } else {
          DeleteFileW(entry.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  /// The components of the scratch directory below its drive.
  std::vector<std::string> DirectoryParts() const {
    std::vector<std::string> parts;
    std::string rest = Narrow(dir_.substr(3));  // after "X:\"
    std::size_t start = 0;
    while (start <= rest.size()) {
      const std::size_t end = rest.find('\\', start);
      const std::string part = rest.substr(start, end - start);
      if (!part.empty()) parts.push_back(part);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return parts;
  }
  char Drive() const { return static_cast<char>(dir_[0]); }

  Win32Platform platform_{"printer.out"};
  std::wstring dir_;
  std::wstring previous_;
};

// --- Names and identity ------------------------------------------------------

TEST_F(Win32PlatformTest, NamesInAnotherCaseAreTheSameFile) {
  CreateDirectoryW(L"Data", nullptr);
  Put("Data\\Scan.Out", "dump");
  const std::unique_ptr<File> created = platform_.OpenToWrite(Name({"LOAD.TXT"}));
  EXPECT_EQ(created->kind(), FileKind::kDisk);
  created->Truncate();
  EXPECT_EQ(created->Write(std::string_view("lines")), 5u);
  created->Close();

  const std::unique_ptr<File> again = platform_.OpenToWrite(Name({"load.txt"}));
  again->Close();
  const std::unique_ptr<File> read = platform_.OpenToRead(Name({"Load.Txt"}));
  EXPECT_EQ(ReadAll(*read, 2), "lines");
  read->Close();
  EXPECT_EQ(again->id(), created->id());
  EXPECT_EQ(read->id(), created->id());
  EXPECT_EQ(NamesHere(), (std::set<std::string>{"Data", "LOAD.TXT"}));

  const std::unique_ptr<File> dump = platform_.OpenToRead(Name({"DATA", "SCAN.OUT"}));
  EXPECT_EQ(ReadAll(*dump, 64), "dump");
  dump->Close();
  EXPECT_NE(dump->id(), created->id());
}

TEST_F(Win32PlatformTest, EveryWayOfNamingAFileGivesItsIdentity) {
  Put("load.txt", "x");
  CreateDirectoryW(L"sub", nullptr);
  std::vector<std::string> from_root = DirectoryParts();
  from_root.push_back("LOAD.TXT");
  auto id_of = [&](const FileName& name) {
    const std::unique_ptr<File> file = platform_.OpenToRead(name);
    file->Close();
    return file->id();
  };
  const FileId load = id_of(Name({"load.txt"}));
  EXPECT_EQ(id_of(Name(from_root, 0, true)), load);
  EXPECT_EQ(id_of(Name(from_root, Drive(), true)), load);
  EXPECT_EQ(id_of(Name({"load.txt"}, Drive())), load);  // the drive's current directory
  ASSERT_TRUE(SetCurrentDirectoryW(L"sub"));
  EXPECT_EQ(id_of(Name(from_root, 0, true)), load);  // the root is the current drive's
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  Put("other.txt", "x");
  EXPECT_NE(id_of(Name({"other.txt"})), load);
}

TEST_F(Win32PlatformTest, PathsLongerThanMaxPathWork) {
  std::vector<std::string> parts;
  std::wstring path = L"\\\\?\\" + dir_;
  for (char c = 'a'; path.size() <= MAX_PATH + 40; ++c) {
    parts.push_back(std::string(60, c));
    path += L"\\" + Wide(parts.back());
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  }
  parts.push_back("load.txt");
  const std::unique_ptr<File> file = platform_.OpenToWrite(Name(parts));
  file->Truncate();
  EXPECT_EQ(file->Write(std::string_view("deep")), 4u);
  file->Close();
  EXPECT_EQ(Contents(path + L"\\load.txt"), "deep");
  parts.back() = "LOAD.TXT";
  const std::unique_ptr<File> read = platform_.OpenToRead(Name(parts));
  EXPECT_EQ(ReadAll(*read, 64), "deep");
  read->Close();
}

// --- Opening failures --------------------------------------------------------

/// A drive letter that names no drive here.
char MissingDrive() {
  for (char drive = 'Z'; drive >= 'D'; --drive) {
    const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return drive;
  }
  return 0;
}

TEST_F(Win32PlatformTest, OpeningRaisesTheFailureOfTheCondition) {
  Put("file.txt", "kept");
  CreateDirectoryW(L"dir", nullptr);
  const char missing_drive = MissingDrive();
  ASSERT_NE(missing_drive, 0) << "every drive letter is in use";
  static const struct {
    const char* what;
    FileName name;
    int read_failure;
    int write_failure;
  } cases[] = {
      {"missing file", Name({"missing.txt"}), 53, 0},
      {"missing directory", Name({"nodir", "x.txt"}), 76, 76},
      {"a file as a directory", Name({"file.txt", "x.txt"}), 76, 76},
      // Access denied. (A read-only file gives the same on Windows; Wine run
      // by root lets it be written.)
      {"a directory", Name({"dir"}), 75, 75},
      {"a drive that does not exist", Name({"x.txt"}, missing_drive), 68, 68},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::set<std::string> before = NamesHere();
    std::unique_ptr<File> file;
    EXPECT_EQ(FailureOf([&] { file = platform_.OpenToRead(c.name); }), c.read_failure);
    if (file) file->Close();
    file.reset();
    EXPECT_EQ(FailureOf([&] { file = platform_.OpenToWrite(c.name); }), c.write_failure);
    if (file) file->Close();
    if (c.write_failure != 0) {
      EXPECT_EQ(NamesHere(), before);
    }
  }
  EXPECT_EQ(Contents("file.txt"), "kept");
}

TEST_F(Win32PlatformTest, OpenToWriteCreatesAnOrdinaryFileAndKeepsContentsUntilTruncate) {
  const std::unique_ptr<File> fresh = platform_.OpenToWrite(Name({"Fresh.Dat"}));
  fresh->Close();
  EXPECT_EQ(NamesHere(), (std::set<std::string>{"Fresh.Dat"}));
  const DWORD attributes = GetFileAttributesW(L"Fresh.Dat");
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            0u);

  Put("KEEP.TXT", "old contents");
  const std::unique_ptr<File> keep = platform_.OpenToWrite(Name({"keep.txt"}));
  EXPECT_EQ(Contents("KEEP.TXT"), "old contents");
  keep->Truncate();
  EXPECT_EQ(Contents("KEEP.TXT"), "");
  EXPECT_EQ(keep->Write(std::string_view("new")), 3u);
  keep->Close();
  EXPECT_EQ(Contents("KEEP.TXT"), "new");
}

// The channels cut a file before their first write, at position 0; a cut
// elsewhere leaves the position where it is, as on the other platforms.
TEST_F(Win32PlatformTest, TruncateLeavesThePositionWhereItIs) {
  const std::unique_ptr<File> file = platform_.OpenToWrite(Name({"again.txt"}));
  EXPECT_EQ(file->Write(std::string_view("first")), 5u);
  file->Truncate();
  EXPECT_EQ(file->Write(std::string_view("next")), 4u);
  file->Close();
  EXPECT_EQ(Contents("again.txt"), std::string(5, '\0') + "next");
}

// --- Sharing -----------------------------------------------------------------

/// A handle that another program would hold on a file.
class Holder {
 public:
  Holder(const wchar_t* path, DWORD access, DWORD share)
      : handle_(CreateFileW(path, access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~Holder() {
    if (ok()) CloseHandle(handle_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST_F(Win32PlatformTest, AFileHeldByAnotherProgramIsRefusedWith70) {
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
    file.reset();
    EXPECT_EQ(FailureOf([&] { file = platform_.OpenToWrite(Name({"load.txt"})); }),
              c.write_failure);
    if (file) file->Close();
  }
  EXPECT_EQ(Contents("load.txt"), "theirs");
}

TEST_F(Win32PlatformTest, AFileThisProgramWritesIsAlreadyOpenNotLocked) {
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

// --- Transfers ---------------------------------------------------------------

TEST_F(Win32PlatformTest, BytesGoThroughUnchanged) {
  // No text mode anywhere: a 10 gets no 13, a 26 ends nothing.
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  bytes += "\n\r\n\x1a\n";
  const std::unique_ptr<File> out = platform_.OpenToWrite(Name({"round.bin"}));
  out->Truncate();
  EXPECT_EQ(out->Write(bytes), bytes.size());
  EXPECT_EQ(out->Write(std::string_view()), 0u);
  out->Close();
  EXPECT_EQ(Contents("round.bin"), bytes);

  const std::unique_ptr<File> in = platform_.OpenToRead(Name({"ROUND.BIN"}));
  EXPECT_EQ(ReadAll(*in, 7), bytes);
  char extra[8];
  EXPECT_EQ(in->Read(extra), 0u);
  in->Close();
}

TEST_F(Win32PlatformTest, RefusedTransfersAreAccessErrors) {
  Put("file.txt", "text");
  const std::unique_ptr<File> reading = platform_.OpenToRead(Name({"file.txt"}));
  const std::unique_ptr<File> writing = platform_.OpenToWrite(Name({"other.txt"}));
  char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(FailureOf([&] { writing->Read(buffer); }), 75);
  EXPECT_EQ(FailureOf([&] { reading->Write(std::span<const char>(buffer)); }), 75);
  EXPECT_EQ(FailureOf([&] { reading->Truncate(); }), 75);
  reading->Close();
  writing->Close();
  EXPECT_EQ(FailureOf([&] { reading->Read(buffer); }), 75);
  EXPECT_EQ(FailureOf([&] { reading->Close(); }), 75);
  EXPECT_EQ(Contents("file.txt"), "text");
}

TEST_F(Win32PlatformTest, ReservedNamesAreDevicesAnywhere) {
  CreateDirectoryW(L"sub", nullptr);
  for (const FileName& name : {Name({"NUL"}), Name({"nul"}), Name({"sub", "Nul"})}) {
    SCOPED_TRACE(name.parts.back());
    const std::unique_ptr<File> out = platform_.OpenToWrite(name);
    EXPECT_EQ(out->kind(), FileKind::kCharacterDevice);
    out->Truncate();  // nothing to cut
    EXPECT_EQ(out->Write(std::string_view("gone")), 4u);
    out->Close();
    const std::unique_ptr<File> in = platform_.OpenToRead(name);
    char buffer[4];
    EXPECT_EQ(in->Read(buffer), 0u);
    in->Close();
  }
  EXPECT_EQ(NamesHere(), (std::set<std::string>{"sub"}));  // no file named NUL was made
}

// --- The printer -------------------------------------------------------------

TEST_F(Win32PlatformTest, PrinterIsOpenedOnFirstUseAndNeverCreated) {
  EXPECT_EQ(FailureOf([&] { platform_.WritePrinter("echo"); }), 24);
  EXPECT_EQ(NamesHere(), std::set<std::string>{});
  Put("printer.out", "before\r\n");
  platform_.WritePrinter("line\r\n");
  platform_.WritePrinter(std::string_view("\n\x1a", 2));
  EXPECT_EQ(Contents("printer.out"), std::string("before\r\nline\r\n\n\x1a", 16));
}

// --- Standard output, redirected -----------------------------------------------

/// Puts `handle` in place of standard output until destroyed.
class StdoutReplaced {
 public:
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
    const StdoutReplaced replaced(file);
    EXPECT_FALSE(platform_.StdoutIsTerminal());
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
  CloseHandle(read_end);
  {
    const StdoutReplaced replaced(write_end);
    platform_.WriteStdout("nobody reads this");
  }
  {
    const StdoutReplaced replaced(nullptr);
    platform_.WriteStdout("no standard output at all");
    EXPECT_FALSE(platform_.StdoutIsTerminal());
    EXPECT_EQ(platform_.TerminalColumns(), 80);
  }
  CloseHandle(write_end);
}

// --- The failure numbers of the system's errors --------------------------------

TEST(Win32Errors, ConditionsAreToldApartAsTheFailureTableSays) {
  using win32::FailureOfError;
  using win32::Operation;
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
    SCOPED_TRACE("error " + std::to_string(c.error) + " in operation " +
                 std::to_string(static_cast<int>(c.op)));
    EXPECT_EQ(FailureOfError(c.error, c.op), c.failure);
  }
}

// --- The keys ------------------------------------------------------------------

TEST(Win32Keys, KeyEventsAsTheWatchSeesThem) {
  using win32::Key;
  using win32::KeyOf;
  constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
  static const struct {
    const char* what;
    bool down;
    unsigned virtual_key;
    wchar_t character;
    DWORD state;
    std::optional<Key> key;
  } cases[] = {
      {"Pause", true, VK_PAUSE, 0, 0, Key::kPause},
      {"Ctrl+NumLock as Pause", true, VK_PAUSE, 0, kCtrl, Key::kPause},
      {"Ctrl+NumLock", true, VK_NUMLOCK, 0, RIGHT_CTRL_PRESSED, Key::kPause},
      {"Ctrl+S", true, 'S', 0x13, kCtrl, Key::kPause},
      {"Ctrl+S giving no character", true, 'S', 0, kCtrl, Key::kPause},
      {"Ctrl+P", true, 'P', 0x10, kCtrl, Key::kPrinterEcho},
      {"Ctrl+C as a key", true, 'C', 0x03, kCtrl, Key::kBreak},
      {"Ctrl+Break as a key", true, VK_CANCEL, 0x03, kCtrl, Key::kBreak},
      {"Insert", true, VK_INSERT, 0, 0, Key::kInsert},
      {"a letter", true, 'S', L's', 0, Key::kOther},
      {"Alt+Ctrl+S", true, 'S', 0, kCtrl | LEFT_ALT_PRESSED, Key::kOther},
      {"Esc", true, VK_ESCAPE, 0x1b, 0, Key::kOther},
      {"F1", true, VK_F1, 0, 0, Key::kOther},
      {"Enter", true, VK_RETURN, L'\r', 0, Key::kOther},
      {"a release", false, 'S', 0x13, kCtrl, std::nullopt},
      {"Shift alone", true, VK_SHIFT, 0, SHIFT_PRESSED, std::nullopt},
      {"Ctrl alone", true, VK_CONTROL, 0, kCtrl, std::nullopt},
      {"Alt alone", true, VK_MENU, 0, LEFT_ALT_PRESSED, std::nullopt},
      {"Caps Lock", true, VK_CAPITAL, 0, CAPSLOCK_ON, std::nullopt},
      {"Num Lock", true, VK_NUMLOCK, 0, NUMLOCK_ON, std::nullopt},
      {"Scroll Lock", true, VK_SCROLL, 0, SCROLLLOCK_ON, std::nullopt},
      {"the Windows key", true, VK_LWIN, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeyOf(c.down, c.virtual_key, c.character, c.state), c.key);
  }
}

}  // namespace
}  // namespace brindle4
