#include "builder/run_sequence.h"

#include <memory>

#include "builder/advice.h"
#include "builder/run_sequence_for_tests.h"
#include "builder/run_state.h"
#include "builder/stages.h"
#include "textio/report.h"

namespace brindle4 {

namespace {

// Closes every open channel and ends the run with `status`. A failure
// while closing goes to the failure report.
int EndRun(RunState& run, int status) {
  run.channels.CloseAll();
  run.keys.Stop();
  return status;
}

// The steps of a run, in order; returns the exit status.
int Steps(RunState& run) {
  run.Check(Place::kOpenDump);
  run.channels.OpenForReading(run.MakeText(kScanFile), kScanChannel);
  run.MarkPlace(Place::kOpenLoad);
  run.channels.OpenForWriting(run.MakeText(kLoadFile), kLoadChannel);
  run.Check(Place::kHeaderSkip);
  SkipHeader(run);
  // Installing the error trap is a step of its own, with its check like
  // every step; FillScanTable holds the trap around its reads. Nothing in
  // the step can fail, so it shows the place of the fill that follows.
  run.Check(Place::kFill);
  run.Check(Place::kFill);
  run.fill_index = FillScanTable(run, run.scan_table);  // may end early, without a failure
  run.Check(Place::kCount);
  run.usable_count = run.fill_index - 4;  // the last three records held are never searched
  run.Check(Place::kSettings);
  if (!ReadChannelList(run, run.channel_list)) {
    run.console.WriteToStandardError(
        AdviceLine(kCorruptedSettings, nullptr, Place::kMarkerTest, kSystemWording));
    return EndRun(run, kExitFailed);
  }
  run.Check(Place::kCompose);
  for (int j = 1; j <= kChannelCodes; ++j) {
    run.Check(Place::kComposePass);
    ComposeLoadLines(run, run.channel_list[j], run.scan_table, run.usable_count);
  }
  run.Check(Place::kCloseAtEnd);
  run.channels.CloseChannels({kScanChannel, kLoadChannel});
  return EndRun(run, kExitDone);
}

// The run's files, which a failure report must not land in.
constexpr ChannelTable::NamedFile kRunFiles[] = {
    {kScanFile, kScanChannel}, {kLoadFile, kLoadChannel}, {kSettingsFile, kSettingsChannel}};

// The failure report of `failure` on the console, then its advice on
// standard error.
void Report(RunState& run, const Failure& failure) {
  FailureReport(run.console, failure, Offset(run.place));
  run.console.WriteToStandardError(AdviceLine(failure, run.place, kSystemWording));
}

// Closes every channel after a report or a break; a failure while closing
// is reported in the same way, and the failing channel is already released.
void CloseAfterReport(RunState& run) {
  for (;;) {
    try {
      run.channels.CloseAll();
      return;
    } catch (const Failure& failure) {
      Report(run, failure);
    }
  }
}

// The run, and its end after a failure report, a break or a signal that
// asked the program to end; returns the exit status.
int Run(RunState& run) {
  int status = kExitFailed;
  try {
    return Steps(run);
  } catch (const Failure& failure) {
    run.keys.StepsOver();
    run.channels.LookAtFilesNotOpen(kRunFiles);
    Report(run, failure);
  } catch (const BreakRequest&) {
    run.console.WriteUnfitted("*Break*");  // at the cursor, no line end before or after
    status = kExitBreak;
  } catch (const EndRequest&) {
    // The files closed as after a break, without a word and without the
    // key wait: the signal ends the process.
    CloseAfterReport(run);
    run.keys.Stop();
    return status;
  }
  CloseAfterReport(run);
  run.keys.KeyWait();
  run.keys.Stop();
  return status;
}

}  // namespace

int RunProgram(Platform& platform, TextSpace& space) {
  // On the heap: the tables of texts would take more than a small stack
  // has room for.
  const auto run = std::make_unique<RunState>(platform, space);
  return RunProgram(*run);
}

int RunProgram(RunState& run) {
  const int status = Run(run);
  // However the run ended, a signal that asked the program to end ends it
  // now, with the files closed and the keyboard watch removed.
  if (const int signal = run.keyboard.EndSignal(); signal != 0) {
    run.keyboard.EndBySignal(signal);
    return kExitBySignal + signal;
  }
  return status;
}

}  // namespace brindle4
