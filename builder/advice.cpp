/*
 * Turns a failure, given as its number and the place in the run where it struck, into one line
 * that tells the user what went wrong and what to do. AdviceLine first looks for the pair in
 * kTroubles, whose rows carry a description and cures; if no row fits, it joins the failure's
 * general message to the step that kSteps gives for the place and points to the manual. Both ways
 * then meet to add the system's words, if there are any, the place's address, the cure and the
 * line end. The tables are constant and searched from the top.
 */
#include "builder/advice.h"

#include <cstdio>

#include "textio/report.h"

namespace brindle4 {

namespace {

// Only FileOf uses these three names; the texts in the tables spell the files out, so a renamed
// file has to be changed in both.
constexpr std::string_view kScanFileName = "scan.out";
constexpr std::string_view kSettingsFileName = "TORVELD.INI";
constexpr std::string_view kLoadFileName = "load.txt";

// Cures that more than one trouble shares.
constexpr std::string_view kLineEnds =
    "A file whose lines end in LF alone reads as one line: save it with CR LF line ends.";
constexpr std::string_view kNumber = "Write a whole number there, as 3.";

using enum Place;

// The troubles a real run meets, in the order of a run. Each cure is the
// one the manual's TROUBLESHOOTING gives for it.
constexpr Trouble kTroubles[] = {
    {failure::kFileNotFound,
     {kOpenDump, kOpenSettings},
     "%s could not be opened",
     "Run brindle4 in the directory that holds scan.out and TORVELD.INI.",
     "Run brindle4 in the folder that holds scan.out and TORVELD.INI."},
    {failure::kPathFileAccessError,
     {kOpenDump, kOpenSettings},
     "%s could not be opened for reading",
     "Let the user read it (chmod u+r), and make it a file, not a directory.",
     "Let the user read it, and make it a file, not a folder."},
    {failure::kPathFileAccessError,
     {kOpenLoad},
     "load.txt could not be opened for writing",
     "Make it writable (chmod u+w load.txt) or remove it; it must be no directory.",
     "Clear its read-only attribute (attrib -r load.txt) or delete it; it must be no folder."},
    {failure::kTooManyFiles,
     {kOpenLoad},
     "load.txt could not be created",
     "Make room on the disk and let the user write in the directory.",
     "Make room on the disk and let the user write in the folder."},
    {failure::kFileAlreadyOpen,
     {kOpenDump, kOpenLoad, kOpenSettings},
     "%s is already open as another of the run's files",
     "Send the console elsewhere, as brindle4 >brindle4.log, and make load.txt no link to an "
     "input.",
     "Send the console elsewhere, as brindle4 >brindle4.log."},
    {failure::kPermissionDenied,
     {kOpenDump, kOpenLoad, kOpenSettings},
     "%s is held by another program",
     "Run one brindle4 at a time in a directory.",
     "Close it in the program that holds it (an editor, a spreadsheet, another brindle4) and run "
     "again."},
    {failure::kInputPastEnd,
     {kHeaderLine},
     "scan.out ended while its three header lines were read",
     kLineEnds,
     {}},
    {failure::kPathFileAccessError,
     {kDumpMark, kSettingsMark},
     "%s is saved as UTF-16",
     "Save it again as plain text (ANSI, ASCII or UTF-8).",
     {}},
    {failure::kDeviceIoError,
     {kFillLine},
     "scan.out could not be read",
     "Copy it to a sound disk and run again.",
     {}},
    {failure::kInputPastEnd,
     {kTitleItem},
     "TORVELD.INI ended while its first item was read",
     kLineEnds,
     {}},
    {failure::kInputPastEnd,
     {kNumberItem},
     "TORVELD.INI ended while its second item was read",
     kLineEnds,
     {}},
    {failure::kOverflow,
     {kNumberItem},
     "the second item of TORVELD.INI is a number too large",
     kNumber,
     {}},
    {failure::kTypeMismatch,
     {kNumberItem},
     "the second item of TORVELD.INI breaks its type mark (% or &)",
     kNumber,
     {}},
    {failure::kInputPastEnd,
     {kMarkerItem},
     "TORVELD.INI ended while its third item was read",
     kLineEnds,
     {}},
    {kCorruptedSettings,
     {kMarkerTest},
     "the third item of TORVELD.INI is not [AUTOROLL CHANNELS]",
     kLineEnds,
     {}},
    {failure::kInputPastEnd,
     {kCodeItem},
     "TORVELD.INI ended before its 56th code",
     "It must hold 56 codes after [AUTOROLL CHANNELS], one to a line.",
     {}},
    {failure::kIllegalFunctionCall,
     {kOrderColumn},
     "a record of scan.out that holds a code ends before column 40",
     "Each record must reach column 40, whose flag orders the two halves.",
     {}},
    {failure::kDiskFull,
     {kFirstLoadLine, kSecondLoadLine, kFirstPlaceholder, kSecondPlaceholder, kCloseAtEnd},
     "the disk took only part of load.txt",
     "Make room on the disk (or raise ulimit -f) and run again.",
     "Make room on the disk and run again."},
};

// Each step is worded to follow "while" in AdviceLine, as in "while opening scan.out".
struct Step {
  Place place;
  std::string_view step;  ///< what the run was doing there
};

// What the run does at each place, for a failure that no trouble names.
constexpr Step kSteps[] = {
    {kOpenDump, "opening scan.out"},
    {kOpenLoad, "opening load.txt"},
    {kHeaderSkip, "skipping the header of scan.out"},
    {kFill, "reading the records of scan.out"},
    {kCount, "counting the records of scan.out"},
    {kSettings, "starting on TORVELD.INI"},
    {kCompose, "starting on the load lines"},
    {kComposePass, "starting on the load lines of a code"},
    {kCloseAtEnd, "closing scan.out and load.txt"},
    {kHeaderLine, "reading the header of scan.out"},
    {kFillLine, "reading a record of scan.out"},
    {kFillEnded, "ending the reading of scan.out"},
    {kDumpMark, "testing scan.out for UTF-16"},
    {kOpenSettings, "opening TORVELD.INI"},
    {kTitleItem, "reading the first item of TORVELD.INI"},
    {kNumberItem, "reading the second item of TORVELD.INI"},
    {kMarkerItem, "reading the third item of TORVELD.INI"},
    {kMarkerTest, "comparing the marker of TORVELD.INI"},
    {kCorruptedMessage, "writing TORVELD.INI FILE CORRUPTED."},
    {kCloseAfterCorrupted, "closing the files after TORVELD.INI FILE CORRUPTED."},
    {kCodeItem, "reading a code of TORVELD.INI"},
    {kCloseSettings, "closing TORVELD.INI"},
    {kSettingsMark, "testing TORVELD.INI for UTF-16"},
    {kSearchRecord, "looking for a code in scan.out"},
    {kOrderColumn, "reading column 40 of a record"},
    {kOrderFlag, "ordering the halves of a record"},
    {kFirstHalf, "cutting the first half of a record"},
    {kSecondHalf, "cutting the second half of a record"},
    {kHalfFullStop, "testing a half for its full stop"},
    {kHalfBracket, "adding the brackets of a half"},
    {kLeader, "joining a code and its leader"},
    {kFirstLoadLine, "writing a load line"},
    {kSecondLoadLine, "writing a load line"},
    {kSpareTest, "testing a code for SP-"},
    {kNotFoundMessage, "writing CODE NOT FOUND FOR"},
    {kNotFoundCode, "writing a code not found"},
    {kPlaceholder, "making a placeholder line"},
    {kFirstPlaceholder, "writing a placeholder line"},
    {kSecondPlaceholder, "writing a placeholder line"},
};

// The file that the statement at `place` works on, for a trouble's "%s".
std::string_view FileOf(Place place) {
  // The top hex digit of a four-digit offset chooses the file: 3020 gives 3, the settings file.
  // Elsewhere just kOpenDump is told apart and the rest count as load.txt, so check this switch
  // before giving a row with "%s" a new place.
  switch (Offset(place) >> 12) {
    case 2:
      return kScanFileName;
    case 3:
      return kSettingsFileName;
    default:
      return place == kOpenDump ? kScanFileName : kLoadFileName;
  }
}

// Number and place must both fit, since one number can mean different troubles:
// kPathFileAccessError has a row for opening the inputs, one for opening load.txt and one for
// files saved as UTF-16. The first fitting row wins, so a pair listed twice would hide its second
// row.
const Trouble* TroubleOf(int number, Place place) {
  for (const Trouble& trouble : kTroubles) {
    if (trouble.number != number) continue;
    for (const Place at : trouble.places) {
      if (at == place) return &trouble;
    }
  }
  return nullptr;
}

std::string_view StepOf(Place place) {
  for (const Step& step : kSteps) {
    if (step.place == place) return step.step;
  }
  // Reached by a place with no row, so that the line still reads as a sentence, "... while
  // starting".
  return "starting";
}

// "0B7C:3020", the address of `place` as a report shows it.
std::string Address(Place place) {
  // Nine characters and the closing NUL fill this exactly; with a segment or offset above FFFF,
  // snprintf would cut the text short, not overrun the array.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", kCodeSegment, Offset(place));
  return text;
}

}  // namespace

// The span views a table that lasts as long as the program, so callers may keep it.
std::span<const Trouble> Troubles() { return kTroubles; }

// `number` is a failure number or kCorruptedSettings, which the table pairs with kMarkerTest;
// `system` may be null; `wording` settles both the cure and the line end.
std::string AdviceLine(int number, const SystemError* system, Place place, Wording wording) {
  std::string line = "brindle4: ";
  std::string_view cure;
  if (const Trouble* trouble = TroubleOf(number, place)) {
    const std::string_view what = trouble->what;
    // The name is put in by hand, not by a printf call, so a lone percent sign, as in "(% or &)",
    // stays as it is. Only the first "%s" is replaced.
    const std::size_t file = what.find("%s");
    // Without a "%s", find gives npos and this takes the whole text, so the block below is
    // skipped. With "%s could not be opened" at kOpenDump it takes nothing, and the block adds
    // "scan.out" and then the text from index 2 on.
    line += what.substr(0, file);
    if (file != std::string_view::npos) {
      line += FileOf(place);
      line += what.substr(file + 2);
    }
    cure = trouble->Cure(wording);
  } else {
    line += FailureMessage(number);
    line += " while ";
    line += StepOf(place);
    cure = wording == Wording::kWindows ? "See FAILURES in brindle4.txt beside the program."
                                        : "See FAILURES in man brindle4.";
  }
  // Added after either branch and ahead of the address, so the words follow the description they
  // explain.
  if (system != nullptr) {
    line += ": ";
    line += system->words;
  }
  line += " (" + Address(place) + "). ";
  line += cure;
  line += LineEnd(wording);
  return line;
}

}  // namespace brindle4
