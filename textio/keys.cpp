#include "textio/keys.h"

namespace brindle4 {

void KeyCheck::TakeRequests() {
  if (!watching_) {
    platform_.StartKeyWatch();
    watching_ = true;
    if (const volatile std::sig_atomic_t* hint = platform_.KeyRequestHint()) hint_ = hint;
  }
  const KeyRequests requests = platform_.TakeKeyRequests();
  if (!requests.any()) return;
  if (requests.printer_echo) console_.TogglePrinterEcho();
  if (requests.break_key) {
    platform_.DiscardKeys();
    throw BreakRequest{};
  }
  if (requests.pause) platform_.WaitForPauseEnd();
}

void KeyCheck::Stop() {
  if (!watching_) return;
  watching_ = false;
  hint_ = &kAlwaysAsk;
  platform_.StopKeyWatch();
}

void KeyWait(Platform& platform, ConsoleWriter& console) {
  if (console.redirected() || !console.input_is_terminal()) return;
  console.WriteLineEnd();
  console.WriteUnfitted("Hit any key to return to system");
  platform.AwaitKeyPress();
  console.WriteLineEnd();
}

}  // namespace brindle4
