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
// linear work. For those searches of its own the composer may ask for a
// sketch of a record (textio/search.h), which is kept here.
#pragma once

#include <array>

#include "textio/search.h"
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

  /// For the composer's own search of record `k` (1 to the count searched):
  /// false when the record's sketch shows that it cannot hold the pattern of
  /// `search`. A record gets a sketch once a search in it was slow.
  bool MayHold(int k, const PatternSearch& search);
  /// Tells that a search of record `k` for `search` looked at `windows`.
  void Searched(int k, const PatternSearch& search, std::size_t windows);

 private:
  const Slots* table_ = nullptr;
  const Slots* list_ = nullptr;
  int count_ = 0;
  int codes_ = 0;
  std::array<Known, 81> known_{};
  std::array<TextSketch, 81> sketches_;
  std::array<bool, 81> worth_a_sketch_{};
  bool sketched_ = false;  ///< whether any record is worth a sketch
};

}  // namespace brindle4
