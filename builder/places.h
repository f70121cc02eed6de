// Place: the fixed number of each statement of a run that marks itself as
// the one in progress. A failure report shows the number of the statement
// that was in progress as the offset of its address ("0B7C:1010"), so an
// operator can tell which file or step failed. The numbers are part of the
// program's documented behaviour (the manual lists them): never renumber a
// place, and give a new statement a number of its own.
//
// The first hexadecimal digit names the stage: 1 the run sequence, 2 the
// dump's header and records, 3 the settings file, 4 the load lines (41 a
// code that is found, 42 a code that is not).
#pragma once

#include <cstdint>

namespace brindle4 {

enum class Place : std::uint16_t {
  // The run sequence.
  kOpenDump = 0x1010,     ///< opening "scan.out" for reading
  kOpenLoad = 0x1020,     ///< opening "load.txt" for writing
  kHeaderSkip = 0x1030,   ///< the header skip begins
  kFill = 0x1040,         ///< the fill of the scan table begins
  kCount = 0x1050,        ///< the usable count is taken
  kSettings = 0x1060,     ///< the settings stage begins
  kCompose = 0x1070,      ///< the loop over the 56 codes begins
  kComposePass = 0x1080,  ///< one pass of that loop begins
  kCloseAtEnd = 0x1090,   ///< closing "scan.out" and "load.txt" at the end

  // The dump.
  kHeaderLine = 0x2010,  ///< reading one of the three header lines
  kFillLine = 0x2020,    ///< reading a record into the scan table
  kFillEnded = 0x2030,   ///< the check after a read ended the fill
  kDumpMark = 0x2040,    ///< testing the first header line for a UTF-16 byte-order mark

  // The settings file.
  kOpenSettings = 0x3010,         ///< opening "TORVELD.INI" for reading
  kTitleItem = 0x3020,            ///< reading the first item
  kNumberItem = 0x3030,           ///< reading the second item, a number
  kMarkerItem = 0x3040,           ///< reading the third item, the marker
  kMarkerTest = 0x3050,           ///< comparing it with "[AUTOROLL CHANNELS]"
  kCorruptedMessage = 0x3060,     ///< writing "TORVELD.INI FILE CORRUPTED."
  kCloseAfterCorrupted = 0x3070,  ///< closing the three files after that message
  kCodeItem = 0x3080,             ///< reading one of the 56 codes
  kCloseSettings = 0x3090,        ///< closing "TORVELD.INI"
  kSettingsMark = 0x30A0,         ///< testing the first item for a UTF-16 byte-order mark

  // The load lines of one code.
  kSearchRecord = 0x4010,       ///< looking for the code in one record
  kOrderColumn = 0x4110,        ///< reading column 40 of the record found
  kOrderFlag = 0x4120,          ///< working out the order of the halves
  kFirstHalf = 0x4130,          ///< cutting the first half
  kSecondHalf = 0x4140,         ///< cutting the second half
  kHalfFullStop = 0x4150,       ///< testing a half for its leading full stop
  kHalfBracket = 0x4160,        ///< adding a half's bracket pair
  kLeader = 0x4170,             ///< joining the code and the leader
  kFirstLoadLine = 0x4180,      ///< writing the first load line
  kSecondLoadLine = 0x4190,     ///< writing the second load line
  kSpareTest = 0x4210,          ///< testing the code for "SP-"
  kNotFoundMessage = 0x4220,    ///< writing "CODE NOT FOUND FOR "
  kNotFoundCode = 0x4230,       ///< writing the code after it
  kPlaceholder = 0x4240,        ///< joining the placeholder line
  kFirstPlaceholder = 0x4250,   ///< writing the first placeholder line
  kSecondPlaceholder = 0x4260,  ///< writing the second placeholder line
};

/// The offset that a failure report shows for `place`.
constexpr std::uint16_t Offset(Place place) { return static_cast<std::uint16_t>(place); }

}  // namespace brindle4
