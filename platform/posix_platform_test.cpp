// What only the POSIX platform has: case matching on a file system that
// tells case apart, links, the mode of a new file, permission bits, locks,
// devices and pipes, limits and small file systems, the terminal and the
// signals of the keyboard watch. What every file system does is in
// file_system_contract_test.cpp. Each test runs in a scratch directory of
// its own, which is the current directory while it runs.
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testing/test_support.h"

namespace brindle4 {
namespace {

namespace fs = std::filesystem;

FileName Name(std::vector<std::string> parts, char drive = 0, bool from_root = false) {
  FileName name;
  name.drive = drive;
  name.from_root = from_root;
  name.parts = std::move(parts);
  return name;
}

void Put(const std::string& path, std::string_view bytes) {
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string Contents(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  std::string text;
  char buffer[256];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, count);
  close(fd);
  return text;
}

/// Every regular file below the current directory, as relative paths.
std::set<std::string> FilesHere() {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(".").string());
  }
  return files;
}

std::string ReadAll(File& file, std::size_t chunk) {
  std::string text;
  std::vector<char> buffer(chunk);
  while (std::size_t count = file.Read(buffer).count) text.append(buffer.data(), count);
  return text;
}

/// The components of the current directory, for names from the root.
std::vector<std::string> CurrentDirectoryParts() {
  std::vector<std::string> parts;
  for (const auto& part : fs::current_path().relative_path()) parts.push_back(part.string());
  return parts;
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brindle4-platform-XXXXXX").string();
    previous_ = fs::current_path();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern << ": " << std::strerror(errno);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }

  void TearDown() override {
    if (dir_.empty()) return;  // SetUp stopped before there was one
    EXPECT_EQ(chdir(previous_.c_str()), 0);
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  PosixPlatform platform_{"/dev/null"};
  std::string dir_;
  std::string previous_;
};

// --- Names ----------------------------------------------------------------

struct MatchCase {
  const char* what;
  std::vector<std::string> on_disk;  ///< each file holds its own path
  std::vector<std::string> request;
  const char* opens;  ///< the file read, nullptr when none matches
};

// Each component is matched on its own, among the names of its directory.
TEST_F(PosixPlatformTest, OpenToReadChoosesAmongNamesInOtherCasesAndFoldsOnlyAToZ) {
  const MatchCase cases[] = {
      {"exact match wins", {"LOAD.TXT", "Load.txt", "load.txt"}, {"Load.txt"}, "Load.txt"},
      {"bytewise smallest of several",
       {"load.txt", "lOAD.TXT", "Load.txt"},
       {"LOAD.TXT"},
       "Load.txt"},
      {"two directory levels", {"one/Two/f.dat"}, {"ONE", "two", "F.DAT"}, "one/Two/f.dat"},
      {"exact directory wins", {"data/x", "DATA/x"}, {"data", "X"}, "data/x"},
      {"bytes beyond ASCII are not folded", {"\xe9t\xe9.txt"}, {"\xc9T\xc9.TXT"}, nullptr},
      {"only a-z are folded", {"{x}.txt"}, {"[X].TXT"}, nullptr},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("d");
    fs::create_directory("d");
    ASSERT_EQ(chdir("d"), 0);
    for (const std::string& file : c.on_disk) Put(file, file);
    if (c.opens == nullptr) {
      EXPECT_EQ(FailureOf([&] { platform_.OpenToRead(Name(c.request)); }), failure::kFileNotFound);
    } else {
      const std::unique_ptr<File> file = platform_.OpenToRead(Name(c.request));
      EXPECT_EQ(ReadAll(*file, 64), c.opens);
      file->Close();
    }
    ASSERT_EQ(chdir(".."), 0);
  }
}

struct WriteMatchCase {
  const char* what;
  std::vector<std::string> on_disk;
  std::vector<std::string> request;
  const char* writes;  ///< the file that receives the bytes
};

TEST_F(PosixPlatformTest, OpenToWriteUsesTheMatchOrCreatesTheNameAsGiven) {
  const WriteMatchCase cases[] = {
      {"exact match wins", {"OUT.TXT", "out.txt"}, {"out.txt"}, "out.txt"},
      {"new file in a directory of another case",
       {"Data/keep"},
       {"DATA", "New.Txt"},
       "Data/New.Txt"},
  };
  for (const WriteMatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("d");
    fs::create_directory("d");
    ASSERT_EQ(chdir("d"), 0);
    for (const std::string& file : c.on_disk) Put(file, file);
    const std::unique_ptr<File> file = platform_.OpenToWrite(Name(c.request));
    file->Truncate();
    EXPECT_EQ(file->Write(std::string_view("written")).count, 7u);
    file->Close();
    EXPECT_EQ(Contents(c.writes), "written");
    std::set<std::string> expected(c.on_disk.begin(), c.on_disk.end());
    expected.insert(c.writes);
    EXPECT_EQ(FilesHere(), expected);
    ASSERT_EQ(chdir(".."), 0);
  }
}

TEST_F(PosixPlatformTest, AFileIsItsIdentityWhateverNameLeadsToIt) {
  Put("load.txt", "x");
  ASSERT_EQ(symlink("load.txt", "alias.txt"), 0);
  ASSERT_EQ(link("load.txt", "hard.txt"), 0);
  std::vector<std::string> from_root = CurrentDirectoryParts();
  from_root.push_back("LOAD.TXT");
  auto id_of = [&](const FileName& name) {
    const std::unique_ptr<File> file = platform_.OpenToRead(name);
    file->Close();
    return file->id();
  };

  const FileId load = id_of(Name({"load.txt"}));
  EXPECT_EQ(id_of(Name({"Load.Txt"}, 'C')), load);
  EXPECT_EQ(id_of(Name(from_root, 0, true)), load);
  EXPECT_EQ(id_of(Name({"ALIAS.TXT"})), load);
  EXPECT_EQ(id_of(Name({"hard.txt"})), load);
  const std::unique_ptr<File> written = platform_.OpenToWrite(Name({"HARD.TXT"}));
  EXPECT_EQ(written->id(), load);
  written->Close();
}

TEST_F(PosixPlatformTest, OpenTellsTheKindOfFile) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  const std::unique_ptr<File> device = platform_.OpenToWrite(Name({"dev", "null"}, 0, true));
  EXPECT_EQ(device->kind(), FileKind::kCharacterDevice);
  device->Close();
  // Opened both ways at once, so that neither open waits for the other end.
  const int other_end = open("fifo", O_RDWR);
  ASSERT_GE(other_end, 0);
  const std::unique_ptr<File> fifo = platform_.OpenToWrite(Name({"FIFO"}));
  EXPECT_EQ(fifo->kind(), FileKind::kStream);
  fifo->Close();
  close(other_end);
}

// --- Opening failures -----------------------------------------------------

// What a name means here beyond the contract: C: is the current drive and
// every other letter names no drive; the empty name is the current
// directory.
TEST_F(PosixPlatformTest, DrivesAndTheCurrentDirectory) {
  using namespace failure;
  const struct {
    const char* what;
    FileName name;
    int read_failure;   ///< 0: opens
    int write_failure;  ///< 0: opens
  } cases[] = {
      {"the current directory itself", Name({}), kPathFileAccessError, kPathFileAccessError},
      {"drive C: is the current drive", Name({"F.TXT"}, 'C'), 0, 0},
      {"drive A: does not exist", Name({"f.txt"}, 'A'), kDeviceUnavailable, kDeviceUnavailable},
  };
  Put("f.txt", "kept");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<File> file;
    EXPECT_EQ(FailureOf([&] { file = platform_.OpenToRead(c.name); }), c.read_failure);
    if (file) file->Close();
    file.reset();
    EXPECT_EQ(FailureOf([&] { file = platform_.OpenToWrite(c.name); }), c.write_failure);
    if (file) file->Close();
    EXPECT_EQ(FilesHere(), std::set<std::string>{"f.txt"});
  }
  EXPECT_EQ(Contents("f.txt"), "kept");
}

TEST_F(PosixPlatformTest, PermissionBitsRefuseAccess) {
  Put("readonly.txt", "kept");
  Put("secret.txt", "kept");
  ASSERT_EQ(chmod("readonly.txt", 0444), 0);
  ASSERT_EQ(chmod("secret.txt", 0200), 0);
  const auto opens = [&] {
    return std::vector<int>{
        FailureOf([&] { platform_.OpenToWrite(Name({"READONLY.TXT"})); }),
        FailureOf([&] { platform_.OpenToRead(Name({"SECRET.TXT"})); }),
        FailureOf([&] { platform_.OpenToRead(Name({"readonly.txt"}))->Close(); }),
    };
  };
  std::vector<int> raised;
  if (geteuid() != 0) {
    raised = opens();
  } else {
    // Permission bits refuse root nothing: a child that has given up root
    // makes the opens and sends back their failures.
    ASSERT_EQ(chmod(".", 0755), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ends[0]);
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
      const std::vector<int> seen = opens();
      const auto bytes = static_cast<ssize_t>(seen.size() * sizeof(int));
      _exit(write(ends[1], seen.data(), static_cast<std::size_t>(bytes)) == bytes ? 0 : 1);
    }
    close(ends[1]);
    raised.resize(3);
    const ssize_t got = read(ends[0], raised.data(), raised.size() * sizeof(int));
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child could not give up root";
    ASSERT_EQ(got, static_cast<ssize_t>(raised.size() * sizeof(int)));
  }
  EXPECT_EQ(raised[0], failure::kPathFileAccessError);
  EXPECT_EQ(raised[1], failure::kPathFileAccessError);
  EXPECT_EQ(raised[2], 0);
  EXPECT_EQ(Contents("readonly.txt"), "kept");
}

TEST_F(PosixPlatformTest, OpenToWriteCreatesAMissingFileWithOrdinaryAttributes) {
  const mode_t mask = umask(022);
  const std::unique_ptr<File> file = platform_.OpenToWrite(Name({"Fresh.Dat"}));
  umask(mask);
  file->Close();
  struct stat st;
  ASSERT_EQ(stat("Fresh.Dat", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_size, 0);
}

// --- Locks ----------------------------------------------------------------

/// A child process holding a whole-file write lock on a file until it is
/// destroyed.
class LockingChild {
 public:
  explicit LockingChild(const std::string& path) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);  // else the child would keep its own release pipe open
      HoldLock(path, ready[1], release[0]);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char answer = 0;
    locked_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'L';
    close(ready[0]);
  }

  ~LockingChild() {
    if (release_ >= 0) close(release_);  // the child's read returns 0 and it ends
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool locked() const { return locked_; }

 private:
  [[noreturn]] static void HoldLock(const std::string& path, int ready, int release) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    char answer = (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) ? 'L' : 'E';
    if (write(ready, &answer, 1) == 1) {
      while (read(release, &answer, 1) > 0) {
      }
    }
    _exit(0);
  }

  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST_F(PosixPlatformTest, AFileLockedByAnotherProcessIsRefused) {
  Put("busy.txt", "theirs");
  {
    LockingChild child("busy.txt");
    ASSERT_TRUE(child.locked());
    EXPECT_EQ(FailureOf([&] { platform_.OpenToWrite(Name({"BUSY.TXT"})); }),
              failure::kPermissionDenied);
    EXPECT_EQ(FailureOf([&] { platform_.OpenToRead(Name({"BUSY.TXT"})); }),
              failure::kPermissionDenied);
    EXPECT_EQ(Contents("busy.txt"), "theirs");
  }
  const std::unique_ptr<File> reading = platform_.OpenToRead(Name({"BUSY.TXT"}));
  reading->Close();
  const std::unique_ptr<File> writing = platform_.OpenToWrite(Name({"BUSY.TXT"}));
  writing->Close();
}

// The lock calls of a file system that has no lock support: every one
// fails with the error the test sets, and is counted.
int g_lock_error = 0;
int g_lock_tests = 0;
int g_lock_takes = 0;
int NoLockSupport(int, int command, struct flock*) {
  ++(command == F_GETLK ? g_lock_tests : g_lock_takes);
  errno = g_lock_error;
  return -1;
}

TEST_F(PosixPlatformTest, AFileSystemWithoutLocksIsReadAndWrittenUnlocked) {
  for (const int error : {ENOLCK, EINVAL, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(error));
    g_lock_error = error;
    g_lock_tests = 0;
    g_lock_takes = 0;
    platform_.UseLockCall(NoLockSupport);
    Put("scan.out", "the dump");
    const std::unique_ptr<File> reading = platform_.OpenToRead(Name({"SCAN.OUT"}));
    EXPECT_EQ(ReadAll(*reading, 64), "the dump");
    reading->Close();
    const std::unique_ptr<File> writing = platform_.OpenToWrite(Name({"LOAD.TXT"}));
    writing->Truncate();
    EXPECT_EQ(writing->Write(std::string_view("lines")).count, 5u);
    writing->Close();
    EXPECT_EQ(Contents("LOAD.TXT"), "lines");
    platform_.UseLockCall(nullptr);
    // The fault was in place: the read looked for a lock, the write took one.
    EXPECT_EQ(g_lock_tests, 1);
    EXPECT_EQ(g_lock_takes, 1);
  }
}

TEST_F(PosixPlatformTest, OurOwnChannelsDoNotLockEachOtherOut) {
  Put("shared.txt", "ours");
  const std::unique_ptr<File> first = platform_.OpenToWrite(Name({"shared.txt"}));
  const std::unique_ptr<File> second = platform_.OpenToWrite(Name({"SHARED.TXT"}));
  const std::unique_ptr<File> reading = platform_.OpenToRead(Name({"Shared.Txt"}));
  EXPECT_EQ(ReadAll(*reading, 16), "ours");
  reading->Close();
  second->Close();
  first->Close();
}

// --- Transfers ------------------------------------------------------------

TEST_F(PosixPlatformTest, WritingAPipeThatNobodyReadsIs75) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  // A reader while the pipe is opened, so that the open does not wait; gone
  // before the write.
  const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::unique_ptr<File> file = platform_.OpenToWrite(Name({"PIPE"}));
  close(reader);
  EXPECT_EQ(FailureOf([&] { file->Write(std::string_view("lost")); }),
            failure::kPathFileAccessError);
}

TEST_F(PosixPlatformTest, CharacterDevicesAreWrittenWithoutLock) {
  const std::unique_ptr<File> null_device = platform_.OpenToWrite(Name({"dev", "null"}, 0, true));
  EXPECT_EQ(null_device->Write(std::string_view("gone")).count, 4u);
  null_device->Close();

  const std::unique_ptr<File> null_input = platform_.OpenToRead(Name({"DEV", "NULL"}, 'C', true));
  char buffer[4];
  EXPECT_EQ(null_input->Read(buffer).count, 0u);
  null_input->Close();
}

TEST_F(PosixPlatformTest, AFullMediumGivesAShortCount) {
  if (access("/dev/full", W_OK) != 0) SKIP_OR_FAIL_UNDER_CI("this system has no /dev/full");
  const std::unique_ptr<File> full = platform_.OpenToWrite(Name({"dev", "full"}, 0, true));
  EXPECT_EQ(full->Write(std::string_view("nowhere")).count, 0u);
  full->Close();
}

// --- Terminal -------------------------------------------------------------

/// A pseudo-terminal pair, or none when the system offers none.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name != nullptr) slave_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    CloseSlave();
    if (master_ >= 0) close(master_);
  }

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  void SetColumns(unsigned short columns) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = columns;
    ioctl(slave_, TIOCSWINSZ, &size);
  }
  void CloseSlave() {
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

/// The descriptors open on the file `st` describes.
std::set<int> DescriptorsOf(const struct stat& st) {
  std::set<int> found;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat open_st;
    if (fstat(fd, &open_st) == 0 && open_st.st_dev == st.st_dev && open_st.st_ino == st.st_ino) {
      found.insert(fd);
    }
  }
  return found;
}

/// A character device file of `platform` whose reads and writes meet `fd`:
/// /dev/zero opened through the platform, with a copy of `fd` put in the
/// place of the descriptor it got.
std::unique_ptr<File> FileOn(Platform& platform, int fd) {
  struct stat zero;
  if (stat("/dev/zero", &zero) != 0) return nullptr;
  const std::set<int> before = DescriptorsOf(zero);
  std::unique_ptr<File> file = platform.OpenToRead(Name({"dev", "zero"}, 0, true));
  for (const int opened : DescriptorsOf(zero)) {
    if (before.count(opened) == 0) dup2(fd, opened);
  }
  return file;
}

/// Puts other descriptors in place of standard input and output until
/// destroyed.
class StandardStreamsSwap {
 public:
  StandardStreamsSwap(int in, int out)
      : saved_in_(dup(STDIN_FILENO)), saved_out_(dup(STDOUT_FILENO)) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
  }
  ~StandardStreamsSwap() {
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_out_, STDOUT_FILENO);
    close(saved_in_);
    close(saved_out_);
  }

 private:
  int saved_in_;
  int saved_out_;
};

struct TerminalCase {
  const char* what;
  bool stdin_terminal;
  bool stdout_terminal;
  unsigned short columns;  ///< the terminal's size setting
  int expected_columns;
};

TEST_F(PosixPlatformTest, TerminalQueriesLookAtStandardInputAndOutput) {
  PseudoTerminal terminal;
  if (!terminal.ok()) SKIP_OR_FAIL_UNDER_CI("this system offers no pseudo-terminal");
  Put("plain.txt", "");
  const int plain = open("plain.txt", O_RDWR);
  ASSERT_GE(plain, 0);
  const TerminalCase cases[] = {
      {"both terminals", true, true, 132, 132},
      {"only input a terminal", true, false, 100, 100},
      {"terminal without a size", true, true, 0, 80},
      {"no terminal", false, false, 132, 80},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.what);
    terminal.SetColumns(c.columns);
    bool in_terminal;
    bool out_terminal;
    int columns;
    {
      // Nothing may print while standard output is swapped. The platform
      // tells the streams apart once, when it is made.
      StandardStreamsSwap swap(c.stdin_terminal ? terminal.slave() : plain,
                               c.stdout_terminal ? terminal.slave() : plain);
      PosixPlatform platform("/dev/null");
      in_terminal = platform.StdinIsTerminal();
      out_terminal = platform.StdoutIsTerminal();
      columns = platform.TerminalColumns();
    }
    EXPECT_EQ(in_terminal, c.stdin_terminal);
    EXPECT_EQ(out_terminal, c.stdout_terminal);
    EXPECT_EQ(columns, c.expected_columns);
  }
  close(plain);
}

TEST_F(PosixPlatformTest, WriteStdoutWritesTheBytesAndIgnoresRefusal) {
  Put("console.txt", "");
  const int console = open("console.txt", O_WRONLY | O_APPEND);
  ASSERT_GE(console, 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  {
    StandardStreamsSwap swap(STDIN_FILENO, console);
    platform_.WriteStdout(std::string_view("A>\r\n\0z", 6));
  }
  {
    StandardStreamsSwap swap(STDIN_FILENO, ends[1]);
    platform_.WriteStdout("into a closed pipe");  // neither raises nor ends the program
  }
  close(ends[1]);
  close(console);
  EXPECT_EQ(Contents("console.txt"), std::string("A>\r\n\0z", 6));
}

TEST_F(PosixPlatformTest, ReadingAHungUpTerminalIsADeviceError) {
  PseudoTerminal terminal;
  if (!terminal.ok()) SKIP_OR_FAIL_UNDER_CI("this system offers no pseudo-terminal");
  const std::unique_ptr<File> master = FileOn(platform_, terminal.master());
  ASSERT_NE(master, nullptr);
  terminal.CloseSlave();
  char buffer[8];
  EXPECT_EQ(FailureOf([&] { master->Read(buffer); }), failure::kDeviceIoError);
}

// --- Keyboard watch -------------------------------------------------------

void MarkerHandler(int) {}

/// The handler `number` has now.
void (*HandlerOf(int number))(int) {
  struct sigaction now {};
  sigaction(number, nullptr, &now);
  return now.sa_handler;
}

/// Sets `handler` for each of `numbers` while alive, putting back what was
/// there.
class HandlersSet {
 public:
  HandlersSet(std::initializer_list<int> numbers, void (*handler)(int)) {
    for (int number : numbers) {
      struct sigaction action {};
      action.sa_handler = handler;
      sigemptyset(&action.sa_mask);
      struct sigaction found {};
      sigaction(number, &action, &found);
      saved_.push_back({number, found});
    }
  }
  ~HandlersSet() {
    for (const auto& [number, found] : saved_) sigaction(number, &found, nullptr);
  }
  HandlersSet(const HandlersSet&) = delete;
  HandlersSet& operator=(const HandlersSet&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

/// The keys that the platform holds now.
std::vector<Key> TakenKeys(PosixPlatform& platform) {
  std::vector<Key> keys;
  platform.TakeKeys(keys);
  return keys;
}

class KeyWatchTest : public PosixPlatformTest {
 protected:
  // A handler of the test's own in place of each default.
  const HandlersSet markers_{{SIGINT, SIGTERM, SIGHUP, SIGQUIT}, MarkerHandler};
};

TEST_F(KeyWatchTest, InterruptBecomesOneCtrlBreak) {
  platform_.StartKeyWatch();
  EXPECT_EQ(TakenKeys(platform_), std::vector<Key>());
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(TakenKeys(platform_), std::vector<Key>{Key::kCtrlBreak});
  EXPECT_EQ(TakenKeys(platform_), std::vector<Key>());
  EXPECT_EQ(platform_.EndSignal(), 0);
  platform_.StopKeyWatch();
}

TEST_F(KeyWatchTest, TermHangUpAndQuitAskTheProgramToEnd) {
  for (int number : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(number));
    PosixPlatform platform("/dev/null");
    platform.StartKeyWatch();
    EXPECT_EQ(platform.EndSignal(), 0);
    ASSERT_EQ(raise(number), 0);  // the first one is taken at the run's next check
    EXPECT_EQ(platform.EndSignal(), number);
    EXPECT_EQ(TakenKeys(platform), std::vector<Key>());
    platform.StopKeyWatch();
    EXPECT_EQ(HandlerOf(number), MarkerHandler);
    EXPECT_EQ(platform.EndSignal(), number);  // told until the program ends
  }
}

TEST_F(KeyWatchTest, SignalsIgnoredAtTheStartStayIgnored) {
  const HandlersSet ignored({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGIO}, SIG_IGN);
  platform_.StartKeyWatch();
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(number));
    EXPECT_EQ(HandlerOf(number), SIG_IGN);
    ASSERT_EQ(raise(number), 0);
  }
  EXPECT_EQ(TakenKeys(platform_), std::vector<Key>());
  EXPECT_EQ(platform_.EndSignal(), 0);
  platform_.StopKeyWatch();
}

// No handler of the watch makes the call it interrupted again, so that a
// call waiting for another party gives way to it.
TEST_F(KeyWatchTest, WatchMakesNoInterruptedCallAgainAndRestoresThePreviousHandler) {
  platform_.StartKeyWatch();
  platform_.StartKeyWatch();
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF,
                     SIGVTALRM, SIGIO, SIGXCPU, SIGPWR, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(number));
    struct sigaction watching {};
    sigaction(number, nullptr, &watching);
    EXPECT_NE(watching.sa_handler, SIG_DFL);
    EXPECT_NE(watching.sa_handler, MarkerHandler);
    EXPECT_EQ(watching.sa_flags & SA_RESTART, 0);
  }
  platform_.StopKeyWatch();
  EXPECT_EQ(HandlerOf(SIGINT), MarkerHandler);
  platform_.StopKeyWatch();
  EXPECT_EQ(HandlerOf(SIGINT), MarkerHandler);

  {
    PosixPlatform other("/dev/null");
    other.StartKeyWatch();
    EXPECT_NE(HandlerOf(SIGINT), MarkerHandler);
  }
  EXPECT_EQ(HandlerOf(SIGINT), MarkerHandler);
}

/// The system call that thread `tid` of this process is in, by number; -1
/// when it is running or cannot be seen.
long SystemCallOfThread(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const std::string text = Contents(path);
  char* end = nullptr;
  const long call = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? -1 : call;
}

TEST_F(KeyWatchTest, AReadThatWaitsForInputIsCutShortByAKeyOrASignal) {
  ASSERT_EQ(mkfifo("never", 0644), 0);
  const int writer = open("never", O_RDWR);  // the FIFO has a writer that never writes
  ASSERT_GE(writer, 0);
  const std::unique_ptr<File> file = platform_.OpenToRead(Name({"never"}));
  ASSERT_EQ(file->kind(), FileKind::kStream);
  char buffer[16];
  platform_.StartKeyWatch();

  // A request that came before the read and was not taken yet: the read
  // reads nothing, even where there is input.
  ASSERT_EQ(write(writer, "a", 1), 1);
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_TRUE(file->Read(buffer).cut_short);
  EXPECT_EQ(TakenKeys(platform_), std::vector<Key>{Key::kCtrlBreak});
  pollfd left{writer, POLLIN, 0};
  ASSERT_EQ(poll(&left, 1, 0), 1) << "the input was read";
  EXPECT_EQ(std::string(buffer, file->Read(buffer).count), "a");

  // One that comes while the read waits: sent from another thread once this
  // one is seen waiting.
  const pid_t reader = static_cast<pid_t>(syscall(SYS_gettid));
  if (SystemCallOfThread(reader) < 0) {
    close(writer);
    SKIP_OR_FAIL_UNDER_CI("this system does not show /proc/PID/task/TID/syscall");
  }
  for (int number : {SIGINT, SIGTERM}) {  // the request to end last: it stays
    SCOPED_TRACE(strsignal(number));
    std::thread sender([&] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the signal is for the reader
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (SystemCallOfThread(reader) != SYS_ppoll) {
        if (std::chrono::steady_clock::now() > deadline) {
          ADD_FAILURE() << "the read does not wait in ppoll";
          ASSERT_EQ(write(writer, "x", 1), 1);  // lets the read end
          return;
        }
        sched_yield();
      }
      syscall(SYS_tgkill, getpid(), reader, number);
    });
    EXPECT_TRUE(file->Read(buffer).cut_short);
    sender.join();
    if (number == SIGINT) {
      EXPECT_EQ(TakenKeys(platform_), std::vector<Key>{Key::kCtrlBreak});
    }
  }
  EXPECT_EQ(platform_.EndSignal(), SIGTERM);
  // The request to end stays: no read waits any more, nor reads.
  ASSERT_EQ(write(writer, "x", 1), 1);
  EXPECT_TRUE(file->Read(buffer).cut_short);

  // Without the watch the read reads.
  platform_.StopKeyWatch();
  ASSERT_EQ(write(writer, "y", 1), 1);
  EXPECT_EQ(std::string(buffer, file->Read(buffer).count), "xy");
  close(writer);
}

TEST_F(PosixPlatformTest, SigpipeIsIgnored) {
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// --- Refusals that need another user, a limit or a file system ----------
//
// These run their calls in a child process, so that what the surroundings
// change (the user, a limit, the mounts) ends with the child.

/// What a child process found: why it could not make its surroundings, or
/// the result of each of its calls.
struct ChildFindings {
  std::string unavailable;  ///< empty when the surroundings were made
  std::vector<std::string> results;
};

// The call of clang's coverage runtime that writes the process's counts;
// linked only into builds that record coverage. A child that ends with
// _exit writes them with it.
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));

/// In a child process, makes the surroundings with `setup`, which returns
/// why it could not or "", then runs each of `calls`.
ChildFindings InChild(const std::function<std::string()>& setup,
                      const std::vector<std::function<std::string()>>& calls) {
  int ends[2];
  if (pipe(ends) != 0) return {"no pipe", {}};
  const pid_t child = fork();
  if (child < 0) return {"no child process", {}};
  if (child == 0) {
    close(ends[0]);
    std::string answer = setup();
    if (answer.empty()) {
      answer = "+";
      for (const auto& call : calls) answer += call() + '\n';
    }
    std::size_t done = 0;
    while (done < answer.size()) {
      const ssize_t count = write(ends[1], answer.data() + done, answer.size() - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    if (__llvm_profile_write_file != nullptr) {
      // Let go of the child's handles: writing the counts needs one, also
      // after the child used them all up.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      __llvm_profile_write_file();
    }
    _exit(0);
  }
  close(ends[1]);
  std::string answer;
  char buffer[256];
  ssize_t count;
  while ((count = read(ends[0], buffer, sizeof buffer)) > 0) answer.append(buffer, count);
  close(ends[0]);
  waitpid(child, nullptr, 0);
  if (answer.empty()) return {"the child ended without an answer", {}};
  if (answer[0] != '+') return {answer, {}};
  ChildFindings found;
  for (std::size_t at = 1, end; (end = answer.find('\n', at)) != std::string::npos; at = end + 1) {
    found.results.push_back(answer.substr(at, end - at));
  }
  return found;
}

/// A call for InChild: the failure number an open raises, "0" for none.
std::function<std::string()> Opening(PosixPlatform& platform, bool for_writing, FileName name) {
  return [&platform, for_writing, name] {
    return std::to_string(FailureOf([&] {
      if (for_writing) {
        (void)platform.OpenToWrite(name);
      } else {
        (void)platform.OpenToRead(name);
      }
    }));
  };
}

/// The results of calls that raise `failures`, as InChild gives them.
std::vector<std::string> Raised(std::initializer_list<int> failures) {
  std::vector<std::string> results;
  for (int failure : failures) results.push_back(std::to_string(failure));
  return results;
}

/// The surroundings' error text with the system's reason.
std::string Because(const std::string& what) { return what + ": " + std::strerror(errno); }

/// Makes a process that runs as root an ordinary user (nobody, 65534), so
/// that permission bits refuse it what they refuse everyone.
std::string BecomeOrdinaryUser() {
  if (geteuid() != 0) return "";
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
    return Because("cannot give up root");
  }
  return geteuid() == 0 ? "still root" : "";
}

/// Puts a small file system of the process's own (tmpfs with `options`)
/// on the directory `where`, in a mount namespace of its own.
std::string MountOwnFileSystem(const char* where, const char* options) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return Because("no mount namespace");
  } else {
    // An ordinary user becomes root of a user namespace of its own.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Because("no user namespace");
    const std::pair<const char*, std::string> maps[] = {
        {"/proc/self/setgroups", "deny"},
        {"/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"},
        {"/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"},
    };
    for (const auto& [file, line] : maps) {
      const int fd = open(file, O_WRONLY);
      const bool written =
          fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      if (fd >= 0) close(fd);
      if (!written) return Because(std::string("cannot write ") + file);
    }
  }
  // Mounts made here must not reach the rest of the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Because("cannot keep mounts private");
  }
  if (mount("brindle4-test", where, "tmpfs", 0, options) != 0) return Because("no tmpfs");
  return "";
}

/// Creates `path` with `bytes` directly, for a child's surroundings.
std::string Create(const char* path, std::string_view bytes) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return Because(std::string("cannot create ") + path);
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return written ? "" : Because(std::string("cannot write ") + path);
}

/// True when a test must go on although its surroundings could not be
/// made: under CI, where every test has to run.
bool MustRun() { return std::getenv("CI") != nullptr; }

TEST_F(PosixPlatformTest, RefusedAccessIs75AlsoWhenTheTestsRunAsRoot) {
  Put("readonly.txt", "kept");
  Put("secret.txt", "kept");
  Put("private/f.txt", "kept");
  Put("unlisted/load.txt", "kept");
  ASSERT_EQ(mkdir("locked", 0755), 0);
  ASSERT_EQ(chmod("readonly.txt", 0444), 0);
  ASSERT_EQ(chmod("secret.txt", 0200), 0);
  ASSERT_EQ(chmod("private", 0), 0);
  ASSERT_EQ(chmod("locked", 0555), 0);
  ASSERT_EQ(chmod("unlisted", 0333), 0);  // searched and written, never listed
  ASSERT_EQ(chmod(".", 0755), 0);         // the other user must reach the files
  using namespace failure;
  const struct {
    const char* what;
    bool for_writing;
    FileName name;
    int failure;
  } cases[] = {
      {"reading a readable file", false, Name({"READONLY.TXT"}), 0},
      {"writing a read-only file", true, Name({"READONLY.TXT"}), kPathFileAccessError},
      {"reading a file that may not be read", false, Name({"SECRET.TXT"}), kPathFileAccessError},
      {"reading in a directory that may not be searched", false, Name({"PRIVATE", "F.TXT"}),
       kPathFileAccessError},
      {"writing in a directory that may not be searched", true, Name({"private", "f.txt"}),
       kPathFileAccessError},
      {"creating in a directory that may not be written", true, Name({"LOCKED", "new.txt"}),
       kPathFileAccessError},
      // Whether the name exists in another case cannot be told there, so
      // no second file is made beside one it could not see.
      {"reading a name as on disk in a directory that may not be listed", false,
       Name({"UNLISTED", "load.txt"}), 0},
      {"reading another case in a directory that may not be listed", false,
       Name({"unlisted", "LOAD.TXT"}), kPathFileAccessError},
      {"writing another case in a directory that may not be listed", true,
       Name({"unlisted", "LOAD.TXT"}), kPathFileAccessError},
  };
  std::vector<std::function<std::string()>> calls;
  for (const auto& c : cases) calls.push_back(Opening(platform_, c.for_writing, c.name));
  const ChildFindings found = InChild(BecomeOrdinaryUser, calls);
  ASSERT_EQ(chmod("private", 0755), 0);
  ASSERT_EQ(chmod("locked", 0755), 0);
  ASSERT_EQ(chmod("unlisted", 0755), 0);
  ASSERT_EQ(found.unavailable, "");
  ASSERT_EQ(found.results.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(found.results[i], std::to_string(cases[i].failure));
  }
  EXPECT_EQ(Contents("readonly.txt"), "kept");
  EXPECT_EQ(Contents("private/f.txt"), "kept");
  EXPECT_FALSE(fs::exists("locked/new.txt"));
  EXPECT_FALSE(fs::exists("unlisted/LOAD.TXT"));
}

/// Sets or clears a file attribute flag (FS_IMMUTABLE_FL, FS_APPEND_FL)
/// of `path`; returns why it could not.
std::string SetAttribute(const char* path, int flag, bool on) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return Because(std::string("cannot open ") + path);
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  const std::string why = done ? "" : Because(std::string("no file attributes for ") + path);
  close(fd);
  return why;
}

TEST_F(PosixPlatformTest, AFileTheSystemKeepsFromWritingIs75) {
  // An immutable file, and an append-only one opened for writing from the
  // start, are refused with EPERM, also to root.
  Put("frozen.txt", "kept");
  Put("appended.txt", "kept");
  std::string unavailable = SetAttribute("frozen.txt", FS_IMMUTABLE_FL, true);
  if (unavailable.empty()) unavailable = SetAttribute("appended.txt", FS_APPEND_FL, true);
  if (!unavailable.empty()) {
    SetAttribute("frozen.txt", FS_IMMUTABLE_FL, false);
    ASSERT_FALSE(MustRun()) << unavailable;
    GTEST_SKIP() << unavailable << " (needs root on a file system with attributes)";
  }
  const int frozen = FailureOf([&] { (void)platform_.OpenToWrite(Name({"FROZEN.TXT"})); });
  const int appended = FailureOf([&] { (void)platform_.OpenToWrite(Name({"appended.txt"})); });
  EXPECT_EQ(SetAttribute("frozen.txt", FS_IMMUTABLE_FL, false), "");
  EXPECT_EQ(SetAttribute("appended.txt", FS_APPEND_FL, false), "");
  EXPECT_EQ(frozen, failure::kPathFileAccessError);
  EXPECT_EQ(appended, failure::kPathFileAccessError);
  EXPECT_EQ(Contents("frozen.txt"), "kept");
  EXPECT_EQ(Contents("appended.txt"), "kept");
}

TEST_F(PosixPlatformTest, NoFileHandleLeftIs53ForReadingAnd67ForWriting) {
  Put("there.txt", "kept");
  const auto use_up_handles = [this] {
    // The undefined-behaviour sanitizer checks the type of an object with
    // the help of a pipe the first time it meets the type: let it meet
    // the platform and a failure while handles are left.
    FailureOf([&] { (void)platform_.OpenToRead(Name({"missing.txt"})); });
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return Because("no file limit");
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 64);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return Because("cannot lower the file limit");
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    return errno == EMFILE ? std::string() : Because("handles not used up");
  };
  using namespace failure;
  // Each name as it is on disk, and in another case, which needs the
  // directory read to be matched.
  const std::vector<std::function<std::string()>> calls = {
      Opening(platform_, false, Name({"there.txt"})),
      Opening(platform_, false, Name({"THERE.TXT"})),
      Opening(platform_, true, Name({"there.txt"})),
      Opening(platform_, true, Name({"THERE.TXT"})),
      Opening(platform_, true, Name({"new.txt"})),
  };
  const ChildFindings found = InChild(use_up_handles, calls);
  ASSERT_EQ(found.unavailable, "");
  EXPECT_EQ(found.results,
            Raised({kFileNotFound, kFileNotFound, kTooManyFiles, kTooManyFiles, kTooManyFiles}));
  EXPECT_EQ(FilesHere(), std::set<std::string>{"there.txt"});
  EXPECT_EQ(Contents("there.txt"), "kept");
}

TEST_F(PosixPlatformTest, NoRoomForAnotherFileIs67) {
  // A file system with room for one file, which holds it already.
  ASSERT_EQ(mkdir("full", 0755), 0);
  const auto fill = [] {
    std::string why = MountOwnFileSystem("full", "nr_inodes=2,size=64k");
    return why.empty() ? Create("full/kept.txt", "kept") : why;
  };
  using namespace failure;
  const std::vector<std::function<std::string()>> calls = {
      Opening(platform_, true, Name({"FULL", "NEW.TXT"})),
      Opening(platform_, true, Name({"full", "KEPT.TXT"})),
      Opening(platform_, false, Name({"full", "new.txt"})),
  };
  const ChildFindings found = InChild(fill, calls);
  if (!found.unavailable.empty()) {
    ASSERT_FALSE(MustRun()) << found.unavailable;
    GTEST_SKIP() << found.unavailable << " (needs mounts of its own)";
  }
  EXPECT_EQ(found.results, Raised({kTooManyFiles, 0, kFileNotFound}));
}

TEST_F(PosixPlatformTest, AReadOnlyFileSystemIs75) {
  ASSERT_EQ(mkdir("ro", 0755), 0);
  const auto read_only = [] {
    std::string why = MountOwnFileSystem("ro", "size=64k");
    if (why.empty()) why = Create("ro/kept.txt", "kept");
    if (why.empty() && mount(nullptr, "ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      why = Because("cannot make it read-only");
    }
    return why;
  };
  using namespace failure;
  const std::vector<std::function<std::string()>> calls = {
      Opening(platform_, true, Name({"RO", "KEPT.TXT"})),
      Opening(platform_, true, Name({"ro", "new.txt"})),
      Opening(platform_, false, Name({"ro", "kept.txt"})),
  };
  const ChildFindings found = InChild(read_only, calls);
  if (!found.unavailable.empty()) {
    ASSERT_FALSE(MustRun()) << found.unavailable;
    GTEST_SKIP() << found.unavailable << " (needs mounts of its own)";
  }
  EXPECT_EQ(found.results, Raised({kPathFileAccessError, kPathFileAccessError, 0}));
}

TEST_F(PosixPlatformTest, AFileSystemThatFillsUpTakesWhatFits) {
  // Room for one page: a write of more takes the page, then the medium is
  // full, and the caller sees the short count.
  ASSERT_EQ(mkdir("small", 0755), 0);
  const auto small = [] { return MountOwnFileSystem("small", "size=4k"); };
  const ChildFindings found =
      InChild(small, {[this] {
                std::size_t taken = 0;
                const int raised = FailureOf([&] {
                  const auto file = platform_.OpenToWrite(Name({"SMALL", "big.txt"}));
                  taken = file->Write(std::string(10000, 'x')).count;
                });
                return std::to_string(raised) + " " + std::to_string(taken);
              }});
  if (!found.unavailable.empty()) {
    ASSERT_FALSE(MustRun()) << found.unavailable;
    GTEST_SKIP() << found.unavailable << " (needs mounts of its own)";
  }
  EXPECT_EQ(found.results, std::vector<std::string>{"0 4096"});
}

TEST_F(PosixPlatformTest, AFileOnTheWayIsPathNotFound) {
  Put("plain", "kept");
  Put("dir/plain", "kept");
  ASSERT_EQ(symlink("plain", "link"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  const struct {
    const char* what;
    FileName name;
  } cases[] = {
      {"a file one level down", Name({"DIR", "PLAIN", "f.txt"})},
      {"a link to a file", Name({"LINK", "f.txt"})},
      {"a link that leads nowhere", Name({"dangling", "f.txt"})},
      {"a file, then more directories", Name({"plain", "sub", "f.txt"})},
  };
  const std::set<std::string> before = FilesHere();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureOf([&] { (void)platform_.OpenToRead(c.name); }), failure::kPathNotFound);
    EXPECT_EQ(FailureOf([&] { (void)platform_.OpenToWrite(c.name); }), failure::kPathNotFound);
  }
  EXPECT_EQ(FilesHere(), before);
  EXPECT_EQ(Contents("plain"), "kept");
}

}  // namespace
}  // namespace brindle4
