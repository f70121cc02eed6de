// RunState: the program-wide state that the stages of a run share: the
// channels and the console, the scan table with its fill index and usable
// count, and the channel list. The stages are plain procedures over it and
// keep nothing of their own between calls.
#pragma once

#include <array>
#include <string_view>

#include "builder/places.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/keys.h"
#include "textio/text.h"

namespace brindle4 {

/// The dump's record lines, in slots 1 to 80; slot 0 is never used.
using ScanTable = std::array<Text, 81>;
/// The channel codes, in slots 1 to 56; slots 0 and 57 to 80 are never used.
using ChannelList = std::array<Text, 81>;

inline constexpr int kScanChannel = 1;
inline constexpr int kLoadChannel = 2;
inline constexpr int kSettingsChannel = 3;
/// The names of the files on those channels, relative to the current
/// directory.
inline constexpr std::string_view kScanFile = "scan.out";
inline constexpr std::string_view kLoadFile = "load.txt";
inline constexpr std::string_view kSettingsFile = "TORVELD.INI";
inline constexpr int kScanRecords = 80;
inline constexpr int kChannelCodes = 56;

struct RunState {
  RunState(Platform& platform, TextSpace& text_space)
      : space(text_space),
        standard_files(platform),
        console(platform, platform, &standard_files),
        channels(platform, text_space, &standard_files),
        keys(platform, console) {}

  /// A text of the run's own, such as a fixed message.
  Text T(std::string_view bytes) { return Text(space, bytes); }

  /// Marks the statement at `where` as the one in progress, whose place a
  /// failure report shows.
  void At(Place where) { place = where; }
  /// Marks the statement as At does, then makes the statement check.
  void Check(Place where) {
    At(where);
    keys.StatementCheck();
  }

  TextSpace& space;
  StandardFiles standard_files;  ///< before the console and the channels, which share it
  ConsoleWriter console;
  ChannelTable channels;
  KeyCheck keys;

  ScanTable scan_table;
  int fill_index = 1;
  int usable_count = 0;
  ChannelList channel_list;
  Place place{};  ///< none until the first statement marks itself
};

}  // namespace brindle4
