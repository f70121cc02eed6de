#include <string_view>

#include "builder/stages.h"
#include "platform/failure.h"

namespace brindle4 {

namespace {
constexpr int kHeaderLines = 3;
}  // namespace

void RefuseUtf16(const Text& first) {
  const std::string_view start = first.view().substr(0, 2);
  if (start == "\xFF\xFE" || start == "\xFE\xFF") throw Failure(failure::kPathFileAccessError);
}

void SkipHeader(StageContext& run) {
  for (int i = 1; i <= kHeaderLines; ++i) {
    run.MarkPlace(Place::kHeaderLine);
    const Text line = run.channels.ReadLine(kScanChannel);
    if (i == 1) {
      run.MarkPlace(Place::kDumpMark);
      RefuseUtf16(line);
    }
  }
}

int FillScanTable(StageContext& run, ScanTable& table) {
  // The run's error trap: the fill ends at the end of the dump, or at a
  // record the program cannot hold (one of 32767 bytes or more, or one the
  // text space has no room for), and the run goes on with the records
  // before it. A read that the system refuses is no end of the dump: that
  // failure goes to the report.
  int i = 1;
  try {
    for (; i <= kScanRecords; ++i) {
      run.MarkPlace(Place::kFillLine);
      // The end of the dump is the read that fails as the fill's usual end:
      // it ends the fill as the trap does, without a failure raised for it.
      if (run.channels.AtEndOfData(kScanChannel)) break;
      table[i] = run.channels.ReadLine(kScanChannel);
    }
    if (i > kScanRecords) return i;
  } catch (const Failure& failure) {
    if (failure.number() != failure::kIllegalFunctionCall &&
        failure.number() != failure::kOutOfStringSpace) {
      throw;
    }
  }
  run.Check(Place::kFillEnded);
  return i;
}

}  // namespace brindle4
