// Advice: the plain line on standard error that follows each failure report
// and the message "TORVELD.INI FILE CORRUPTED.". It says which file or step
// it was, what was wrong (with the system's own words for the error, where
// the system refused), the likely cure, and the place, by which the
// manual's entry is found:
//
//   brindle4: TORVELD.INI ended while its first item was read (0B7C:3020).
//   A file whose lines end in LF alone reads as one line: save it with CR LF
//   line ends.
//
// (one line). The lines come from one table of troubles, each a failure at
// one or more places with what it means and its cure in the words of each
// system; a failure that no trouble names gets a line made of its message,
// the step of its place and a pointer to the manual. The manual's
// TROUBLESHOOTING entries, in both its forms, are held to the table by
// advice_test.cpp: each trouble has an entry that names the failure and
// its places and gives its cure word for word.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "builder/places.h"
#include "builder/wording.h"
#include "platform/failure.h"

namespace brindle4 {

/// The number that stands for the message "TORVELD.INI FILE CORRUPTED." in
/// the table of troubles; no failure has it.
inline constexpr int kCorruptedSettings = 0;

/// One trouble: a failure met at some places, what it means and its cure.
struct Trouble {
  int number;  ///< the failure, or kCorruptedSettings
  /// Where it is met; the unused ones are Place{}.
  Place places[5];
  /// What was wrong; "%s" stands for the file of the place.
  std::string_view what;
  /// The cure in POSIX words and in Windows words (empty: the same).
  std::string_view cure;
  std::string_view windows_cure;

  std::string_view Cure(Wording wording) const {
    return wording == Wording::kWindows && !windows_cure.empty() ? windows_cure : cure;
  }
};

/// Every trouble the line names, in the order of a run.
std::span<const Trouble> Troubles();

/// The line on standard error for failure `number` (kCorruptedSettings
/// for the message), met at `place`, where the system's error was `system`
/// (null: none), in `wording`, with its line end.
std::string AdviceLine(int number, const SystemError* system, Place place, Wording wording);

/// The same for `failure`.
inline std::string AdviceLine(const Failure& failure, Place place, Wording wording) {
  const auto& system = failure.system_error();
  return AdviceLine(failure.number(), system ? &*system : nullptr, place, wording);
}

}  // namespace brindle4
