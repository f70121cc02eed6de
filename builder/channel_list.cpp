/*
 * Reads the settings file item by item in a fixed order, with a place marked before each step so
 * that a failure can be located. The marker decides the outcome: a match goes on to fill the list
 * and gives true, anything else ends in a console message and false.
 */
#include "builder/stages.h"

namespace brindle4 {

namespace {
constexpr std::string_view kMarker = "[AUTOROLL CHANNELS]";
constexpr std::string_view kCorrupted = "TORVELD.INI FILE CORRUPTED.";
}  // namespace

bool ReadChannelList(StageContext& run, ChannelList& list) {
  ChannelTable& channels = run.channels;
  run.Check(Place::kOpenSettings);
  channels.OpenForReading(run.MakeText(kSettingsFile), kSettingsChannel);
  run.Check(Place::kTitleItem);
  const Text title = channels.ReadTextItem(kSettingsChannel);  // the first two are not used
  // A test of the file's form, not a statement of the stage: no check.
  run.MarkPlace(Place::kSettingsMark);
  RefuseUtf16(title);
  run.Check(Place::kNumberItem);
  channels.ReadNumberItem(kSettingsChannel);
  run.Check(Place::kMarkerItem);
  const Text marker = channels.ReadTextItem(kSettingsChannel);
  run.Check(Place::kMarkerTest);
  if (!TextsEqual(marker, run.MakeText(kMarker))) {
    run.Check(Place::kCorruptedMessage);
    run.console.ConsoleWriteLine(run.MakeText(kCorrupted));
    run.Check(Place::kCloseAfterCorrupted);
    channels.CloseChannels({kScanChannel, kLoadChannel, kSettingsChannel});
    return false;
  }
  // Codes go in from index 1, so list[0] is not written here.
  for (int i = 1; i <= kChannelCodes; ++i) {
    run.Check(Place::kCodeItem);
    list[i] = channels.ReadTextItem(kSettingsChannel);
  }
  run.Check(Place::kCloseSettings);
  // The scan and load channels stay open on this path.
  channels.CloseChannels({kSettingsChannel});
  return true;
}

}  // namespace brindle4
