// The stages of a run, each a procedure over the RunState: the dump's
// header skip and the scan table fill, the settings file's channel list,
// and the load lines of one channel code.
#pragma once

#include "builder/run_state.h"

namespace brindle4 {

/// Reads the dump's three header lines from channel 1 and drops them.
void SkipHeader(StageContext& run);

/// Raises 75 when `first`, the first line or item of an input file,
/// begins with the byte-order mark of UTF-16 (FF FE or FE FF): the file
/// holds two bytes for each character, which no line or item of it reads
/// as.
void RefuseUtf16(const Text& first);

/// Fills slots 1 to 80 of `table` from channel 1 until the dump ends or a
/// record cannot be held (32767 bytes or more, or no room in the text
/// space); those end the fill without a message. Returns the fill index:
/// the slot where the fill ended, 81 after a full fill. Any other failure,
/// a read refused by the system, is raised.
int FillScanTable(StageContext& run, ScanTable& table);

/// Reads "TORVELD.INI" on channel 3: two unused items, the marker and the
/// 56 channel codes. On a wrong marker writes "TORVELD.INI FILE CORRUPTED."
/// closes channels 1, 2 and 3 and returns false; otherwise the codes are in
/// slots 1 to 56 of `list`.
bool ReadChannelList(StageContext& run, ChannelList& list);

/// Writes the two load lines of `code` to channel 2, cut from the first of
/// scan records 1 to `count` that contains it, or two placeholder lines and,
/// unless the code begins with "SP-", a console message.
void ComposeLoadLines(StageContext& run, const Text& code, const ScanTable& table, int count);

}  // namespace brindle4
