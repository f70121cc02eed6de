#include "builder/stages.h"
#include "textio/search.h"

namespace brindle4 {

namespace {

constexpr std::string_view kLeader = " .......";
constexpr std::string_view kZeroField = "0000 0000 0000 00 0000 [";
constexpr std::string_view kPlaceholderTail = " .......0000 0000 0000 00 0000 [00]";
constexpr std::string_view kNotFound = "CODE NOT FOUND FOR ";
constexpr std::string_view kUnreported = "SP-";
constexpr int kFullStop = '.';

// Where a record half's pieces start: 17 bytes, then three pairs.
struct HalfColumns {
  int body;
  int pair;
  int second_pair;
  int bracket_pair;
};
constexpr HalfColumns kFirstHalf = {22, 39, 42, 46};
constexpr HalfColumns kSecondHalf = {51, 68, 71, 75};

// One half of a load line: 17 record bytes, a space, two pairs, " [", the
// bracket pair and "]". A half that begins with a full stop has its first
// 24 positions replaced by the zero field.
Text RecordHalf(StageContext& run, const Text& record, const HalfColumns& at) {
  Text half = JoinTexts(SubstringAt(record, at.body, 17), run.MakeText(" "));
  half = JoinTexts(half, SubstringAt(record, at.pair, 2));
  half = JoinTexts(half, SubstringAt(record, at.second_pair, 2));
  half = JoinTexts(half, run.MakeText(" ["));
  run.Check(Place::kHalfFullStop);
  if (FirstCharCode(half) == kFullStop) half = run.MakeText(kZeroField);
  run.Check(Place::kHalfBracket);
  half = JoinTexts(half, SubstringAt(record, at.bracket_pair, 2));
  return JoinTexts(half, run.MakeText("]"));
}

// 1 when the record's column 40 says the first half goes first: the
// character's code less 55 above 64, less 48 otherwise, is even.
int OrderFlag(StageContext& run, const Text& record) {
  run.Check(Place::kOrderColumn);
  const int c = FirstCharCode(SubstringAt(record, 40, 1));
  run.Check(Place::kOrderFlag);
  const int v = c > 64 ? c - 55 : c - 48;
  return v % 2 == 0 ? 1 : 0;
}

void WriteFound(StageContext& run, const Text& code, const Text& record) {
  const int flag = OrderFlag(run, record);
  run.Check(Place::kFirstHalf);
  const Text first = RecordHalf(run, record, kFirstHalf);
  run.Check(Place::kSecondHalf);
  const Text second = RecordHalf(run, record, kSecondHalf);
  run.Check(Place::kLeader);
  const Text lead = JoinTexts(code, run.MakeText(kLeader));
  run.Check(Place::kFirstLoadLine);
  run.channels.WriteLine(kLoadChannel, JoinTexts(lead, flag == 1 ? first : second));
  run.Check(Place::kSecondLoadLine);
  run.channels.WriteLine(kLoadChannel, JoinTexts(lead, flag == 1 ? second : first));
}

void WriteNotFound(StageContext& run, const Text& code) {
  run.Check(Place::kSpareTest);
  if (!TextsEqual(PrefixOf(code, 3), run.MakeText(kUnreported))) {
    run.Check(Place::kNotFoundMessage);
    run.console.ConsoleWrite(run.MakeText(kNotFound));
    run.Check(Place::kNotFoundCode);
    run.console.ConsoleWriteLine(code);
  }
  run.Check(Place::kPlaceholder);
  const Text placeholder = JoinTexts(code, run.MakeText(kPlaceholderTail));
  run.MarkPlace(Place::kFirstPlaceholder);
  run.channels.WriteLine(kLoadChannel, placeholder);
  run.MarkPlace(Place::kSecondPlaceholder);
  run.channels.WriteLine(kLoadChannel, placeholder);
}

}  // namespace

void ComposeLoadLines(StageContext& run, const Text& code, const ScanTable& table, int count) {
  // A record contains the code when FindFrom(1, record, code) is not 0; the
  // code's search is prepared once for all the records.
  const PatternSearch search(code.view());
  for (int k = 1; k <= count; ++k) {
    run.Check(Place::kSearchRecord);
    if (search.Find(table[k].view()) != PatternSearch::kNotFound) {
      WriteFound(run, code, table[k]);
      return;
    }
  }
  WriteNotFound(run, code);
}

}  // namespace brindle4
