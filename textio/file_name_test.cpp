/*
 * Checks ParseFileName by flattening each result into one string, and by the failure numbers that
 * refused names raise.
 */
#include "textio/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_support.h"

namespace brindle4 {
namespace {

std::string Describe(const FileName& name) {
  // A drive shows as its letter and a colon, a root as /, and parts are joined by |, which no
  // accepted name can contain, so their boundaries stay clear.
  std::string out;
  if (name.drive != 0) out += std::string(1, name.drive) + ":";
  if (name.from_root) out += "/";
  for (std::size_t i = 0; i < name.parts.size(); ++i) out += (i > 0 ? "|" : "") + name.parts[i];
  return out;
}

TEST(FileNameTest, ResolvesSeparatorsDotsAndDrive) {
  static const struct {
    const char* name;
    const char* parts;
  } cases[] = {
      {"scan.out", "scan.out"},
      {"sub\\Load.Txt", "sub|Load.Txt"},
      {"./a/./b", "a|b"},
      {"a/../b", "b"},
      {"../x", "..|x"},
      {"/a/b", "/a|b"},
      {"\\..\\a", "/a"},
      {"c:load.txt", "C:load.txt"},
      {"D:\\dir\\f", "D:/dir|f"},
      {"a//b/", "a|b"},
      {"LONGERNAME.TEXT", "LONGERNAME.TEXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(ParseFileName(c.name)), c.parts);
  }
}

TEST(FileNameTest, RefusesEmptyNamesAndReservedBytes) {
  EXPECT_EQ(FailureOf([] { ParseFileName(""); }), 52);
  // In ab:c the colon is not the second byte, and in 1:x no letter precedes it, so neither counts
  // as a drive prefix.
  for (const char* name : {"a*", "a?", "a\"b", "a+b", "a,b", "a;b", "a<b", "a=b", "a>b", "a[b",
                           "a]b", "a|b", "ab:c", "1:x", "a\tb"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FailureOf([&] { ParseFileName(name); }), 64);
  }
}

}  // namespace
}  // namespace brindle4
