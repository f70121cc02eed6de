// AheadSearch: the search for the channel codes in the scan records, made
// for all codes at once by the run sequence before the compose step. One
// pass over each searched record looks up each 4-byte piece of it among the
// first pieces of the codes of 4 to 64 bytes, and compares the rest of a
// code where its first piece is met; so a usual run's search costs a few
// instructions per byte of the records, not a search per code and record.
// For each code it takes, it finds the first record that holds it, as the
// composer's own search would; it changes nothing that a run shows.
//
// The pass stops at a record that makes it compare codes more often than
// the record has bytes (codes alike in their first piece, met everywhere);
// the composer then searches on from that record itself, as it does for
// the codes that the pass does not take. So the pass adds no more than
// linear work.
#pragma once

#include <array>

#include "textio/text.h"

namespace brindle4 {

class AheadSearch {
 public:
  /// The scan table and the channel list: 81 text slots each.
  using Slots = std::array<Text, 81>;

  /// What the pass found out for one code.
  struct Known {
    int through = 0;  ///< records 1 to this one are known
    int found = 0;    ///< the first of them that holds the code, or 0
  };

  /// Searches records 1 to `count` of `table` for codes 1 to `codes` of
  /// `list`. Both must stay as they are while the results are used.
  void Run(const Slots& table, int count, const Slots& list, int codes);

  /// What is known for `code`, when it is a slot of the list searched, and
  /// `table` and `count` are those searched; null otherwise.
  const Known* For(const Text& code, const Slots& table, int count) const;

 private:
  const Slots* table_ = nullptr;
  const Slots* list_ = nullptr;
  int count_ = 0;
  int codes_ = 0;
  std::array<Known, 81> known_{};
};

}  // namespace brindle4
