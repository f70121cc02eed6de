// StatementCheck: the point at the start of each of the run's statements
// where the break, pause and printer-echo keys take effect. The keyboard
// watch behind it only sets request flags; this check reads them on the
// run's own thread, and costs nothing when no key was pressed.
#pragma once

#include "platform/platform.h"

namespace brindle4 {

/// Raised by StatementCheck when the break key was pressed: the run ends as
/// after a failure report, with "*Break*" in place of the report.
struct BreakRequest {};

class KeyCheck {
 public:
  explicit KeyCheck(Platform& platform) : platform_(platform) {}
  KeyCheck(const KeyCheck&) = delete;
  KeyCheck& operator=(const KeyCheck&) = delete;
  ~KeyCheck() { Stop(); }

  /// Takes up the key requests: raises BreakRequest for the break key. The
  /// first check starts the keyboard watch.
  void StatementCheck();
  /// Removes the keyboard watch, putting back what it changed.
  void Stop();

 private:
  Platform& platform_;
  bool watching_ = false;
};

}  // namespace brindle4
