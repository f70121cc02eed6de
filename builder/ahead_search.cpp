#include "builder/ahead_search.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace brindle4 {

namespace {

constexpr std::size_t kPiece = 4;
/// Longer codes are left to the composer's search.
constexpr std::size_t kLongest = 64;
constexpr unsigned kSlotBits = 8;
/// Comparisons a record may cost beyond its length before the pass stops.
constexpr long kSpareComparisons = 64;

std::uint32_t PieceAt(const char* at) {
  std::uint32_t piece;
  std::memcpy(&piece, at, sizeof piece);
  return piece;
}

/// The codes' first pieces, each with the codes that begin with it: an
/// open-addressed table small enough to stay in the cache.
class FirstPieces {
 public:
  static constexpr int kNone = -1;

  /// Adds code `j`, which begins with `piece`.
  void Add(const char* code, int j) {
    const std::size_t bit = PairBit(code);
    pairs_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    AddFirstByte(static_cast<unsigned char>(code[0]));
    const std::uint32_t piece = PieceAt(code);
    std::size_t at = Home(piece);
    while (slots_[at].first != kNone && slots_[at].piece != piece) at = Next(at);
    slots_[at].piece = piece;
    next_[j] = slots_[at].first;
    slots_[at].first = static_cast<std::int16_t>(j);
  }

  /// Whether some code may begin with the two bytes at `at`: a load and a
  /// bit for most places of a record.
  bool MayBegin(const char* at) const {
    const std::size_t bit = PairBit(at);
    return (pairs_[bit / 64] >> (bit % 64) & 1) != 0;
  }

  /// The first code that begins with `piece`, or kNone.
  int First(std::uint32_t piece) const {
    for (std::size_t at = Home(piece);; at = Next(at)) {
      if (slots_[at].first == kNone || slots_[at].piece == piece) return slots_[at].first;
    }
  }

  /// The code after `j` that begins with the same piece, or kNone.
  int Next(int j) const { return next_[j]; }

  /// The bytes that codes begin with, when they are few; else empty.
  std::string_view FirstBytes() const {
    return first_count_ <= kFewFirstBytes ? std::string_view(first_bytes_.data(), first_count_)
                                          : std::string_view();
  }

 private:
  struct Slot {
    std::uint32_t piece = 0;
    std::int16_t first = kNone;
  };
  static constexpr std::size_t kFewFirstBytes = 4;

  void AddFirstByte(unsigned char byte) {
    if (first_count_ > kFewFirstBytes) return;  // many: not kept
    for (std::size_t i = 0; i < first_count_; ++i) {
      if (static_cast<unsigned char>(first_bytes_[i]) == byte) return;
    }
    if (first_count_ < kFewFirstBytes) first_bytes_[first_count_] = static_cast<char>(byte);
    ++first_count_;
  }

  static constexpr unsigned kPairBits = 12;

  static std::size_t PairBit(const char* at) {
    std::uint16_t pair;
    std::memcpy(&pair, at, sizeof pair);
    return (pair * 0x9E37u & 0xFFFFu) >> (16 - kPairBits);
  }

  static std::size_t Home(std::uint32_t piece) { return (piece * 0x9E3779B1u) >> (32 - kSlotBits); }
  static std::size_t Next(std::size_t at) { return (at + 1) & ((std::size_t{1} << kSlotBits) - 1); }

  std::array<std::uint64_t, (1 << kPairBits) / 64> pairs_{};  ///< the codes' first two bytes
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};     // 256 slots for at most 80 codes
  std::array<std::int16_t, 81> next_{};
  std::array<char, kFewFirstBytes> first_bytes_{};
  std::size_t first_count_ = 0;
};

}  // namespace

void AheadSearch::Run(const Slots& table, int count, const Slots& list, int codes) {
  table_ = &table;
  list_ = &list;
  count_ = count;
  codes_ = codes;
  known_.fill({});
  if (sketched_) {
    sketches_.fill(TextSketch());
    worth_a_sketch_.fill(false);
    sketched_ = false;
  }
  FirstPieces pieces;
  std::array<bool, 81> taken{};
  int open = 0;  // codes taken and not found yet
  for (int j = 1; j <= codes; ++j) {
    const std::string_view code = list[j].view();
    if (code.size() < kPiece || code.size() > kLongest) continue;
    pieces.Add(code.data(), j);
    taken[j] = true;
    ++open;
  }
  for (int k = 1; k <= count && open > 0; ++k) {
    const std::string_view record = table[k].view();
    if (record.size() < kPiece) continue;
    const char* r = record.data();
    const std::size_t starts = record.size() - kPiece + 1;  // where a piece may start
    long budget = static_cast<long>(record.size()) + kSpareComparisons;
    // Looks for the codes that begin at `at`; false when the budget is spent.
    const auto codes_at = [&](const char* at) {
      if (!pieces.MayBegin(at)) return true;
      const std::size_t room = static_cast<std::size_t>(r + record.size() - at);
      for (int j = pieces.First(PieceAt(at)); j != FirstPieces::kNone; j = pieces.Next(j)) {
        if (--budget < 0) return false;
        if (known_[j].found != 0) continue;
        const std::string_view code = list[j].view();
        if (code.size() <= room &&
            std::memcmp(at + kPiece, code.data() + kPiece, code.size() - kPiece) == 0) {
          known_[j] = {count, k};
          --open;
        }
      }
      return true;
    };
    bool within = true;
    const std::string_view firsts = pieces.FirstBytes();
    if (!firsts.empty()) {
      // Few first bytes, as in a usual list: the places of each, by memchr.
      for (const char first : firsts) {
        for (const char* at = r; within; ++at) {
          at = static_cast<const char*>(std::memchr(at, first, starts - (at - r)));
          if (at == nullptr) break;
          within = codes_at(at);
        }
      }
    } else {
      for (std::size_t i = 0; within && i < starts; ++i) within = codes_at(r + i);
    }
    if (!within) {
      // Stop here: the composer searches on from this record.
      for (int c = 1; c <= codes; ++c) {
        if (taken[c] && known_[c].found == 0) known_[c].through = k - 1;
      }
      return;
    }
  }
  for (int c = 1; c <= codes; ++c) {
    if (taken[c] && known_[c].found == 0) known_[c].through = count;
  }
}

bool AheadSearch::MayHold(int k, const PatternSearch& search) {
  const auto slot = static_cast<std::size_t>(k);
  if (!worth_a_sketch_[slot] || search.pattern().size() < TextSketch::kMinPattern) return true;
  TextSketch& sketch = sketches_[slot];
  if (!sketch.made()) sketch = TextSketch((*table_)[slot].view());
  return sketch.MayHold(search);
}

void AheadSearch::Searched(int k, const PatternSearch& search, std::size_t windows) {
  // A search that moved on by less than this many bytes a window, on the
  // average, finds the record alike to itself: a sketch pays off.
  constexpr std::size_t kSlowMove = 64;
  const auto slot = static_cast<std::size_t>(k);
  if (search.pattern().size() >= TextSketch::kMinPattern &&
      windows * kSlowMove > (*table_)[slot].size()) {
    worth_a_sketch_[slot] = true;
    sketched_ = true;
  }
}

const AheadSearch::Known* AheadSearch::For(const Text& code, const Slots& table, int count) const {
  if (list_ == nullptr || &table != table_ || count != count_) return nullptr;
  const Text* first = list_->data() + 1;
  const Text* last = list_->data() + codes_;
  const std::less<const Text*> before;
  if (before(&code, first) || before(last, &code)) return nullptr;
  return &known_[static_cast<std::size_t>(&code - list_->data())];
}

}  // namespace brindle4
