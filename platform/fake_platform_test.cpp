// The fake's own bookkeeping, beyond the file system's contract: the calls it
// records and the failures it injects, on which the fault sweeps count.
#include "platform/fake_platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace brindle4 {
namespace {

using Calls = std::vector<std::string>;

FileName Name(std::string part) {
  FileName name;
  name.parts = {std::move(part)};
  return name;
}

TEST(FakePlatformTest, AFileDroppedWhileOpenRecordsItsCloseAndSwallowsItsFailure) {
  FakePlatform fake;
  fake.files["scan.out"] = "A";
  fake.FailOn("Close scan.out", 57);
  {
    // The open is recorded under the name asked for, the close under the stored path, hence the
    // two spellings in the expected calls.
    const std::unique_ptr<File> file = fake.OpenToRead(Name("SCAN.OUT"));
    EXPECT_EQ(fake.open_files(), 1u);
  }
  EXPECT_EQ(fake.open_files(), 0u);
  EXPECT_EQ(fake.calls, (Calls{"OpenToRead SCAN.OUT", "Close scan.out"}));
}

TEST(FakePlatformTest, ARefusedCloseStillClosesTheFile) {
  FakePlatform fake;
  // The open is call 1, so call 2 is the close.
  fake.FailCall(2, 25);
  const std::unique_ptr<File> file = fake.OpenToWrite(Name("load.txt"));
  EXPECT_EQ(FailureOf([&] { file->Close(); }), 25);
  EXPECT_EQ(fake.open_files(), 0u);
  EXPECT_EQ(fake.calls, (Calls{"OpenToWrite load.txt", "Close load.txt"}));
}

TEST(FakePlatformTest, ShortWritesAndFailuresCountEveryRecordedCall) {
  FakePlatform fake;
  // The numbers run over all file calls, not over writes alone: the open is 1, the cut 2 and the
  // writes 3, 4 and 5. The drop at the end of the test is call 6 and fails too, but its failure is
  // swallowed.
  fake.ShortWriteAt(3, 2);
  fake.FailFrom(5, 61);
  const std::unique_ptr<File> file = fake.OpenToWrite(Name("load.txt"));
  file->Truncate();
  EXPECT_EQ(file->Write(std::string_view("abcd")).count, 2u);
  EXPECT_EQ(file->Write(std::string_view("ef")).count, 2u);
  EXPECT_EQ(FailureOf([&] { file->Write(std::string_view("gh")); }), 61);
  // The short write took "ab" and moved the position to 2, so "ef" follows directly. The refused
  // "gh" left nothing.
  EXPECT_EQ(fake.files["load.txt"], "abef");
  EXPECT_EQ(fake.calls, (Calls{"OpenToWrite load.txt", "Truncate load.txt", "Write load.txt 4",
                               "Write load.txt 2", "Write load.txt 2"}));
}

}  // namespace
}  // namespace brindle4
