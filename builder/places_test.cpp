// The places a failure report shows. Operators look them up in the manual,
// so the numbers are pinned here and the manual's list is held to them.
#include "builder/places.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "textio/report.h"

namespace brindle4 {
namespace {

// The offset is written out by hand instead of being taken from Offset(), so renumbering a place
// makes its row disagree. The name is there for failure messages.
struct Pinned {
  Place place;
  std::uint16_t offset;
  const char* name;
};

// A place that has neither a row here nor an entry in the manual goes unnoticed by these tests.
// One that the manual lists but this table lacks fails the last loop of the manual test.
constexpr Pinned kPinned[] = {
    {Place::kOpenDump, 0x1010, "kOpenDump"},
    {Place::kOpenLoad, 0x1020, "kOpenLoad"},
    {Place::kHeaderSkip, 0x1030, "kHeaderSkip"},
    {Place::kFill, 0x1040, "kFill"},
    {Place::kCount, 0x1050, "kCount"},
    {Place::kSettings, 0x1060, "kSettings"},
    {Place::kCompose, 0x1070, "kCompose"},
    {Place::kComposePass, 0x1080, "kComposePass"},
    {Place::kCloseAtEnd, 0x1090, "kCloseAtEnd"},
    {Place::kHeaderLine, 0x2010, "kHeaderLine"},
    {Place::kFillLine, 0x2020, "kFillLine"},
    {Place::kFillEnded, 0x2030, "kFillEnded"},
    {Place::kDumpMark, 0x2040, "kDumpMark"},
    {Place::kOpenSettings, 0x3010, "kOpenSettings"},
    {Place::kTitleItem, 0x3020, "kTitleItem"},
    {Place::kNumberItem, 0x3030, "kNumberItem"},
    {Place::kMarkerItem, 0x3040, "kMarkerItem"},
    {Place::kMarkerTest, 0x3050, "kMarkerTest"},
    {Place::kCorruptedMessage, 0x3060, "kCorruptedMessage"},
    {Place::kCloseAfterCorrupted, 0x3070, "kCloseAfterCorrupted"},
    {Place::kCodeItem, 0x3080, "kCodeItem"},
    {Place::kCloseSettings, 0x3090, "kCloseSettings"},
    {Place::kSettingsMark, 0x30A0, "kSettingsMark"},
    {Place::kSearchRecord, 0x4010, "kSearchRecord"},
    {Place::kOrderColumn, 0x4110, "kOrderColumn"},
    {Place::kOrderFlag, 0x4120, "kOrderFlag"},
    {Place::kFirstHalf, 0x4130, "kFirstHalf"},
    {Place::kSecondHalf, 0x4140, "kSecondHalf"},
    {Place::kHalfFullStop, 0x4150, "kHalfFullStop"},
    {Place::kHalfBracket, 0x4160, "kHalfBracket"},
    {Place::kLeader, 0x4170, "kLeader"},
    {Place::kFirstLoadLine, 0x4180, "kFirstLoadLine"},
    {Place::kSecondLoadLine, 0x4190, "kSecondLoadLine"},
    {Place::kSpareTest, 0x4210, "kSpareTest"},
    {Place::kNotFoundMessage, 0x4220, "kNotFoundMessage"},
    {Place::kNotFoundCode, 0x4230, "kNotFoundCode"},
    {Place::kPlaceholder, 0x4240, "kPlaceholder"},
    {Place::kFirstPlaceholder, 0x4250, "kFirstPlaceholder"},
    {Place::kSecondPlaceholder, 0x4260, "kSecondPlaceholder"},
};

// "SSSS:OOOO" as a report shows it.
std::string Address(std::uint16_t offset) {
  // Four hex digits, a colon, four hex digits and the terminating NUL fill the ten bytes exactly.
  // The zero padding and capital letters match the pattern in AddressesIn.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", kCodeSegment, offset);
  return text;
}

std::string ManualPage() {
  std::ifstream in(BRINDLE4_MANUAL, std::ios::binary);
  // An ASSERT cannot be used in a function that returns a value. After a failed open the page
  // comes back empty, and the caller stops at the missing list heading.
  EXPECT_TRUE(in) << "cannot read " << BRINDLE4_MANUAL;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The addresses that `text` mentions.
std::set<std::string> AddressesIn(const std::string& text) {
  // Any segment matches, not just kCodeSegment, so an address in the manual with a mistyped
  // segment is also found and then rejected as no place of the program.
  const std::regex address("[0-9A-F]{4}:[0-9A-F]{4}");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), address);
       it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

TEST(PlacesTest, NumbersAreFixed) {
  for (const Pinned& pinned : kPinned)
    EXPECT_EQ(Offset(pinned.place), pinned.offset) << pinned.name;
}

TEST(PlacesTest, EveryPlaceHasANumberOfItsOwn) {
  // insert() reports false in second when the number is already in the set, so the later of two
  // rows that share a number is the one named.
  std::set<std::uint16_t> seen;
  for (const Pinned& pinned : kPinned)
    EXPECT_TRUE(seen.insert(Offset(pinned.place)).second) << pinned.name;
}

TEST(PlacesTest, TheManualListsEveryPlaceAndNoOther) {
  const std::string page = ManualPage();
  const std::size_t list = page.find(".SS Places\n");
  // This has to end the test: substr from npos would throw.
  ASSERT_NE(list, std::string::npos) << "no list of places in the manual";
  // Without a later section heading this is npos, and the length npos - list then reaches to the
  // end of the page.
  const std::size_t list_end = page.find("\n.SH ", list);
  const std::set<std::string> listed = AddressesIn(page.substr(list, list_end - list));
  std::set<std::string> pinned;
  for (const Pinned& place : kPinned) {
    // Collected for the reverse check below, which scans the whole page and so also catches an
    // extra address inside the list.
    pinned.insert(Address(place.offset));
    EXPECT_EQ(listed.count(Address(place.offset)), 1u)
        << place.name << " (" << Address(place.offset) << ") is not in the manual's list";
  }
  // An address named anywhere in the manual is one of them.
  for (const std::string& address : AddressesIn(page))
    EXPECT_EQ(pinned.count(address), 1u) << address << " is no place of the program";
}

}  // namespace
}  // namespace brindle4
