// The state of a run. StageContext is what every stage works through: the
// text space, the console, the channels, the key check and the statement in
// progress. RunState adds the tables the stages fill and read: the scan
// table with its fill index and usable count, and the channel list. Each
// stage is handed the context and the tables it uses, and keeps nothing of
// its own between calls.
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

struct StageContext {
  StageContext(Platform& platform, TextSpace& text_space)
      : space(text_space),
        standard_files(platform),
        console(platform, platform, &standard_files),
        keys(platform, console),
        files(platform, keys),
        channels(files, text_space, &standard_files),
        keyboard(platform) {
    console.CheckCutWritesWith(&keys);
  }

  /// A text in the run's text space holding `bytes`, such as a fixed
  /// message or a file name.
  Text MakeText(std::string_view bytes) { return Text(space, bytes); }

  /// Marks the statement at `where` as the one in progress, whose place a
  /// failure report shows.
  void MarkPlace(Place where) { place = where; }
  /// Marks the place as MarkPlace does, then makes the statement check.
  void Check(Place where) {
    MarkPlace(where);
    keys.StatementCheck();
  }

  TextSpace& space;
  StandardFiles standard_files;  ///< before the console and the channels, which share it
  ConsoleWriter console;
  KeyCheck keys;
  /// The files as the channels open them: each block read checks the keys.
  KeyCheckedFiles files;
  ChannelTable channels;
  Keyboard& keyboard;  ///< for the signal that asks the program to end
  Place place{};       ///< none until the first statement marks itself
};

struct RunState : StageContext {
  using StageContext::StageContext;

  ScanTable scan_table;
  int fill_index = 1;
  int usable_count = 0;
  ChannelList channel_list;
};

}  // namespace brindle4
