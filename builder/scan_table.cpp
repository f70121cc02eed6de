#include "builder/stages.h"
#include "platform/failure.h"

namespace brindle4 {

namespace {
constexpr int kHeaderLines = 3;
}  // namespace

void SkipHeader(RunState& run) {
  for (int i = 1; i <= kHeaderLines; ++i) {
    run.At(Place::kHeaderLine);
    run.channels.ReadLine(kScanChannel);
  }
}

void FillScanTable(RunState& run) {
  // The run's error trap: a failed read, normally the end of the dump, ends
  // the fill and the run goes on with the count.
  try {
    for (run.fill_index = 1; run.fill_index <= kScanRecords; ++run.fill_index) {
      run.At(Place::kFillLine);
      // The end of the dump is the read that fails as the fill's usual end:
      // it ends the fill as the trap does, without a failure raised for it.
      if (run.channels.AtEndOfData(kScanChannel)) break;
      run.scan_table[run.fill_index] = run.channels.ReadLine(kScanChannel);
    }
    if (run.fill_index > kScanRecords) return;
  } catch (const Failure&) {
  }
  run.Check(Place::kFillEnded);
}

}  // namespace brindle4
