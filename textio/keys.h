// StatementCheck: the point at the start of each of the run's statements
// where the break, pause and printer-echo keys take effect. The keyboard
// watch behind it only sets request flags; this check reads them on the
// run's own thread, and costs nothing when no key was pressed.
#pragma once

#include <csignal>

#include "platform/platform.h"
#include "textio/console.h"

namespace brindle4 {

/// Raised by StatementCheck when the break key was pressed: the run ends as
/// after a failure report, with "*Break*" in place of the report.
struct BreakRequest {};

class KeyCheck {
 public:
  KeyCheck(Keyboard& keyboard, ConsoleWriter& console) : keyboard_(keyboard), console_(console) {}
  KeyCheck(const KeyCheck&) = delete;
  KeyCheck& operator=(const KeyCheck&) = delete;
  ~KeyCheck() { Stop(); }

  /// Takes up the key requests: switches the printer echo, holds for the
  /// pause key, and raises BreakRequest for the break key, with the pending
  /// keystrokes discarded. The first check starts the keyboard watch. While
  /// the platform's hint says no key came in, the check is one load.
  void StatementCheck() {
    if (*hint_ == 0) return;
    TakeRequests();
  }
  /// `count` statement checks in a row, with nothing done between them.
  /// While the hint says no key came in they cost one look at it: a key
  /// that comes in meanwhile is taken up by the check that follows them,
  /// before anything else is done.
  void StatementChecks(int count) {
    for (int i = 0; i < count && *hint_ != 0; ++i) TakeRequests();
  }
  /// Removes the keyboard watch, putting back what it changed.
  void Stop();

 private:
  void TakeRequests();

  Keyboard& keyboard_;
  ConsoleWriter& console_;
  bool watching_ = false;
  /// The platform's hint while watching; else a word that is never 0.
  const volatile std::sig_atomic_t* hint_ = &kAlwaysAsk;
  static inline const volatile std::sig_atomic_t kAlwaysAsk = 1;
};

/// The wait at the end of a run, made only when standard input and standard
/// output are both the terminal: a line end, "Hit any key to return to
/// system", one key awaited, a line end.
void KeyWait(Keyboard& keyboard, ConsoleWriter& console);

}  // namespace brindle4
