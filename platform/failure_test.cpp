/*
 * Walks the numbers 0 to 256, one step past each end of the 1 to 255 range, so that the gaps
 * between the known numbers are tested as well as the numbers themselves.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <string>

namespace brindle4 {
namespace {

TEST(FailureTest, EveryNumberHasItsFixedMessage) {
  // Repeats the expected texts instead of sharing the program's table, so a message changed in one
  // place alone fails here.
  static const struct {
    int number;
    const char* message;
  } cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  for (int number = 0; number <= 256; ++number) {
    SCOPED_TRACE(number);
    // Stands unless a row matches: 7 is replaced by "Out of memory", while 8 keeps this text.
    std::string expected = "Unprintable error";
    for (const auto& c : cases) {
      if (c.number == number) expected = c.message;
    }
    const Failure failure(number);
    EXPECT_EQ(failure.number(), number);
    EXPECT_EQ(FailureMessage(number), expected);
    EXPECT_EQ(failure.message(), expected);
    EXPECT_STREQ(failure.what(), expected.c_str());
  }
}

}  // namespace
}  // namespace brindle4
