#include "builder/stages.h"

namespace brindle4 {

namespace {
constexpr std::uint16_t kModule = 0x3000;
constexpr std::string_view kMarker = "[AUTOROLL CHANNELS]";
constexpr std::string_view kCorrupted = "TORVELD.INI FILE CORRUPTED.";
}  // namespace

bool ReadChannelList(RunState& run) {
  ChannelTable& channels = run.channels;
  run.Check(kModule);
  channels.OpenForReading(run.T("TORVELD.INI"), kSettingsChannel);
  run.Check(kModule);
  channels.ReadTextItem(kSettingsChannel);  // the first two items are not used
  run.Check(kModule);
  channels.ReadNumberItem(kSettingsChannel);
  run.Check(kModule);
  const Text marker = channels.ReadTextItem(kSettingsChannel);
  run.Check(kModule);
  if (!TextsEqual(marker, run.T(kMarker))) {
    run.Check(kModule);
    run.console.ConsoleWriteLine(run.T(kCorrupted));
    run.Check(kModule);
    channels.CloseChannels({kScanChannel, kLoadChannel, kSettingsChannel});
    return false;
  }
  for (int i = 1; i <= kChannelCodes; ++i) {
    run.Check(kModule);
    run.channel_list[i] = channels.ReadTextItem(kSettingsChannel);
  }
  run.Check(kModule);
  channels.CloseChannels({kSettingsChannel});
  return true;
}

}  // namespace brindle4
