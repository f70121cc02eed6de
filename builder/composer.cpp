#include <algorithm>
#include <optional>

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
Text RecordHalf(RunState& run, const Text& record, const HalfColumns& at) {
  Text half = JoinTexts(SubstringAt(record, at.body, 17), run.T(" "));
  half = JoinTexts(half, SubstringAt(record, at.pair, 2));
  half = JoinTexts(half, SubstringAt(record, at.second_pair, 2));
  half = JoinTexts(half, run.T(" ["));
  run.Check(Place::kHalfFullStop);
  if (FirstCharCode(half) == kFullStop) half = run.T(kZeroField);
  run.Check(Place::kHalfBracket);
  half = JoinTexts(half, SubstringAt(record, at.bracket_pair, 2));
  return JoinTexts(half, run.T("]"));
}

// 1 when the record's column 40 says the first half goes first: the
// character's code less 55 above 64, less 48 otherwise, is even.
int OrderFlag(RunState& run, const Text& record) {
  run.Check(Place::kOrderColumn);
  const int c = FirstCharCode(SubstringAt(record, 40, 1));
  run.Check(Place::kOrderFlag);
  const int v = c > 64 ? c - 55 : c - 48;
  return v % 2 == 0 ? 1 : 0;
}

void WriteFound(RunState& run, const Text& code, const Text& record) {
  const int flag = OrderFlag(run, record);
  run.Check(Place::kFirstHalf);
  const Text first = RecordHalf(run, record, kFirstHalf);
  run.Check(Place::kSecondHalf);
  const Text second = RecordHalf(run, record, kSecondHalf);
  run.Check(Place::kLeader);
  const Text lead = JoinTexts(code, run.T(kLeader));
  run.Check(Place::kFirstLoadLine);
  run.channels.WriteLine(kLoadChannel, JoinTexts(lead, flag == 1 ? first : second));
  run.Check(Place::kSecondLoadLine);
  run.channels.WriteLine(kLoadChannel, JoinTexts(lead, flag == 1 ? second : first));
}

void WriteNotFound(RunState& run, const Text& code) {
  run.Check(Place::kSpareTest);
  if (!TextsEqual(PrefixOf(code, 3), run.T(kUnreported))) {
    run.Check(Place::kNotFoundMessage);
    run.console.ConsoleWrite(run.T(kNotFound));
    run.Check(Place::kNotFoundCode);
    run.console.ConsoleWriteLine(code);
  }
  run.Check(Place::kPlaceholder);
  const Text placeholder = JoinTexts(code, run.T(kPlaceholderTail));
  run.At(Place::kFirstPlaceholder);
  run.channels.WriteLine(kLoadChannel, placeholder);
  run.At(Place::kSecondPlaceholder);
  run.channels.WriteLine(kLoadChannel, placeholder);
}

}  // namespace

void ComposeLoadLines(RunState& run, const Text& code, const ScanTable& table, int count) {
  // A record contains the code when FindFrom(1, record, code) is not 0. The
  // records that the run's search ahead has covered are known; the others
  // are searched here, with the code's search prepared once, except those
  // whose sketch (made for a record found slow to search) shows that they
  // cannot hold it.
  const AheadSearch::Known* known = run.ahead.For(code, table, count);
  const int through = known != nullptr ? known->through : 0;
  // The first record to look at: the one found ahead, or the first after
  // those known not to hold the code.
  const int first = known != nullptr && known->found != 0 ? known->found : through + 1;
  std::optional<PatternSearch> search;
  // Of the records before the first to look at, only the search loop's
  // statement checks remain.
  const int skipped = std::min(first, count + 1) - 1;
  for (int k = 1; k <= skipped; ++k) run.Check(Place::kSearchRecord);
  for (int k = std::max(skipped, 0) + 1; k <= count; ++k) {
    run.Check(Place::kSearchRecord);
    if (k <= through) {  // found ahead
      WriteFound(run, code, table[k]);
      return;
    }
    const Text& record = table[k];
    if (record.empty()) continue;  // holds nothing, not even the empty code
    if (!search) search.emplace(code.view());
    if (known != nullptr && !run.ahead.MayHold(k, *search)) continue;
    std::size_t windows = 0;
    const bool found = search->Find(record.view(), 0, &windows) != PatternSearch::kNotFound;
    if (known != nullptr) run.ahead.Searched(k, *search, windows);
    if (found) {
      WriteFound(run, code, record);
      return;
    }
  }
  WriteNotFound(run, code);
}

}  // namespace brindle4
