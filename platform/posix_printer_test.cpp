// The printer of the POSIX platform: the device the printer echo writes to,
// opened on first use, and the failures a refusing device raises.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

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

}  // namespace
}  // namespace brindle4
