// The printer of the POSIX platform: the device the printer echo writes to,
// opened on first use, and the failures a refusing device raises.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/posix_platform.h"
#include "testing/scratch_directory.h"
#include "testing/test_support.h"

namespace brindle4 {
namespace {

constexpr const char* kPrinterFile = "printer.out";

// These call the platform directly, in a scratch directory that holds (or
// does not hold) the printer, kPrinterFile.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

  static int FailureOf(PosixPlatform& platform, std::string_view bytes) {
    return brindle4::FailureOf([&] { platform.WritePrinter(bytes); });
  }

  char cwd_[4096] = {};
  ScratchDirectory dir_;
};

TEST_F(PrinterTest, OpenedOnFirstUseAndWrittenAtItsEnd) {
  dir_.Write(kPrinterFile, "before\r\n");
  {
    PosixPlatform platform(kPrinterFile);
    EXPECT_EQ(FailureOf(platform, "CODE NOT FOUND FOR CH01\r\n"), 0);
    // Removing the name does not matter: the printer stays open.
    ASSERT_EQ(rename(kPrinterFile, "printed.txt"), 0);
    EXPECT_EQ(FailureOf(platform, "CH02\r\n"), 0);
  }
  EXPECT_EQ(dir_.Read("printed.txt"), "before\r\nCODE NOT FOUND FOR CH01\r\nCH02\r\n");
  EXPECT_FALSE(dir_.Exists(kPrinterFile));
}

TEST_F(PrinterTest, APrinterThatCannotBeOpenedIsNotReady) {
  PosixPlatform platform(kPrinterFile);
  EXPECT_EQ(FailureOf(platform, "x"), failure::kDeviceTimeout);
  EXPECT_EQ(FailureOf(platform, "x"), failure::kDeviceTimeout);
  EXPECT_FALSE(dir_.Exists(kPrinterFile));  // never created
  ASSERT_EQ(mkdir(kPrinterFile, 0755), 0);
  EXPECT_EQ(FailureOf(platform, "x"), failure::kDeviceTimeout);
}

TEST_F(PrinterTest, RefusedWritesRaiseTheirDeviceFailure) {
  PosixPlatform platform(kPrinterFile);  // ignores SIGPIPE

  // A full device: out of paper.
  {
    ASSERT_EQ(symlink("/dev/full", kPrinterFile), 0);
    PosixPlatform printer(kPrinterFile);
    EXPECT_EQ(FailureOf(printer, "x"), failure::kOutOfPaper);
    ASSERT_EQ(unlink(kPrinterFile), 0);
  }
  // A terminal that has hung up: a device fault.
  {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(symlink(ttyname(slave), kPrinterFile), 0);
    PosixPlatform printer(kPrinterFile);
    EXPECT_EQ(FailureOf(printer, "x"), 0);
    close(slave);
    close(master);
    EXPECT_EQ(FailureOf(printer, "x"), failure::kDeviceFault);
    ASSERT_EQ(unlink(kPrinterFile), 0);
  }
  // A pipe whose reader has gone: any other refusal is a device I/O error.
  {
    ASSERT_EQ(mkfifo(kPrinterFile, 0644), 0);
    const int reader = open(kPrinterFile, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PosixPlatform printer(kPrinterFile);
    EXPECT_EQ(FailureOf(printer, "x"), 0);
    close(reader);
    EXPECT_EQ(FailureOf(printer, "x"), failure::kDeviceIoError);
    ASSERT_EQ(unlink(kPrinterFile), 0);
  }
}

// Set by the handler of SIGUSR1, which interrupts the writing thread.
volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

// The system call that thread `tid` of this process is blocked in, -1 when
// it is running or not to be seen.
long BlockedIn(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  long call = -1;
  if (std::fscanf(file, "%ld", &call) != 1) call = -1;
  std::fclose(file);
  return call;
}

// Waits until `done()` holds; false when the patience runs out first,
// which only a broken program should see.
template <typename Done>
bool Await(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    poll(nullptr, 0, 1);
  }
  return true;
}

// A printer that takes part of a write: a pipe of one page, or a
// pseudo-terminal, whose room runs out in the middle of the echo while
// nobody reads; a signal then ends the system's write with the part that
// went in. The rest must follow.
TEST_F(PrinterTest, APrinterThatTakesPartOfAWriteGetsTheWholeEcho) {
  if (access("/proc/self/syscall", R_OK) != 0) {
    SKIP_OR_FAIL_UNDER_CI("this system does not show /proc/PID/syscall");
  }
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  interrupt.sa_flags = SA_RESTART;  // as the program's own handlers are
  struct sigaction found {};
  ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &found), 0);
  std::string echo(256 * 1024, '\0');
  for (std::size_t i = 0; i < echo.size(); ++i) echo[i] = static_cast<char>('A' + i % 23);

  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a pseudo-terminal" : "a pipe of one page");
    int reader = -1;
    int slave = -1;
    if (terminal) {
      ASSERT_EQ(openpty(&reader, &slave, nullptr, nullptr, nullptr), 0);
      ASSERT_EQ(fcntl(reader, F_SETFL, O_NONBLOCK), 0);
      termios raw{};
      ASSERT_EQ(tcgetattr(slave, &raw), 0);
      cfmakeraw(&raw);  // the bytes as they are written
      ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
      ASSERT_EQ(symlink(ttyname(slave), kPrinterFile), 0);
    } else {
      ASSERT_EQ(mkfifo(kPrinterFile, 0644), 0);
      reader = open(kPrinterFile, O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    }
    PosixPlatform printer(kPrinterFile);
    g_interrupted = 0;
    std::atomic<pid_t> writer_tid{0};
    std::atomic<bool> written{false};
    int failure = -1;
    std::thread writer([&] {
      writer_tid = gettid();
      failure = FailureOf(printer, echo);
      written = true;
    });
    // Blocked in its write, with the room used up: interrupted there.
    EXPECT_TRUE(Await([&] { return writer_tid != 0 && BlockedIn(writer_tid) == SYS_write; }))
        << "the printer took the whole echo at once";
    pthread_kill(writer.native_handle(), SIGUSR1);
    EXPECT_TRUE(Await([] { return g_interrupted != 0; }));
    // Then everything is read, which also lets a writer that is still
    // blocked go on.
    std::string got;
    Await([&] {
      char buffer[8192];
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      return got.size() >= echo.size() || (n <= 0 && written);
    });
    writer.join();
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(got.size(), echo.size());
    EXPECT_TRUE(got == echo);
    close(reader);
    if (slave >= 0) close(slave);
    ASSERT_EQ(unlink(kPrinterFile), 0);
  }
  sigaction(SIGUSR1, &found, nullptr);
}

}  // namespace
}  // namespace brindle4
