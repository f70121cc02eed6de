#include "builder/run_sequence.h"

#include "builder/run_state.h"
#include "builder/stages.h"
#include "textio/report.h"

namespace brindle4 {

namespace {

constexpr std::uint16_t kModule = 0x1000;

// Closes every open channel and ends the run with `status`. A failure
// while closing goes to the failure report.
int EndRun(RunState& run, int status) {
  run.channels.CloseChannels({});
  run.keys.Stop();
  return status;
}

// The steps of a run, in order; returns the exit status.
int Steps(RunState& run) {
  run.Check(kModule);
  run.channels.OpenForReading(run.T("scan.out"), kScanChannel);
  run.At(kModule);
  run.channels.OpenForWriting(run.T("load.txt"), kLoadChannel);
  run.Check(kModule);
  SkipHeader(run);
  run.Check(kModule);
  FillScanTable(run);  // the one stage whose failures the run traps
  run.Check(kModule);
  run.usable_count = run.fill_index - 4;  // the last three records held are never searched
  run.Check(kModule);
  if (!ReadChannelList(run)) return EndRun(run, kExitFailed);
  run.Check(kModule);
  run.ahead.Run(run.scan_table, run.usable_count, run.channel_list, kChannelCodes);
  for (int j = 1; j <= kChannelCodes; ++j) {
    run.Check(kModule);
    ComposeLoadLines(run, run.channel_list[j], run.scan_table, run.usable_count);
  }
  run.Check(kModule);
  run.channels.CloseChannels({kScanChannel, kLoadChannel});
  return EndRun(run, kExitDone);
}

// Closes every channel after a report or a break; a failure while closing
// is reported in the same way, and the failing channel is already released.
void CloseAfterReport(RunState& run) {
  for (;;) {
    try {
      run.channels.CloseChannels({});
      return;
    } catch (const Failure& failure) {
      FailureReport(run.console, failure, run.place);
    }
  }
}

}  // namespace

int RunProgram(Platform& platform, TextSpace& space) {
  RunState run(platform, space);
  int status = kExitFailed;
  try {
    return Steps(run);
  } catch (const Failure& failure) {
    FailureReport(run.console, failure, run.place);
  } catch (const BreakRequest&) {
    run.console.WriteUnfitted("*Break*");  // at the cursor, no line end before or after
    status = kExitBreak;
  }
  CloseAfterReport(run);
  KeyWait(platform, run.console);
  run.keys.Stop();
  return status;
}

}  // namespace brindle4
