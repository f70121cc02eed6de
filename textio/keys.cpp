#include "textio/keys.h"

namespace brindle4 {

void KeyCheck::TakeRequests() {
  if (!watching_) {
    keyboard_.StartKeyWatch();
    watching_ = true;
    if (const volatile std::sig_atomic_t* hint = keyboard_.KeyRequestHint()) hint_ = hint;
  }
  const KeyRequests requests = keyboard_.TakeKeyRequests();
  if (!requests.any()) return;
  if (requests.printer_echo) console_.TogglePrinterEcho();
  if (requests.break_key) {
    keyboard_.DiscardKeys();
    throw BreakRequest{};
  }
  if (requests.pause) keyboard_.WaitForPauseEnd();
}

void KeyCheck::Stop() {
  if (!watching_) return;
  watching_ = false;
  hint_ = &kAlwaysAsk;
  keyboard_.StopKeyWatch();
}

void KeyWait(Keyboard& keyboard, ConsoleWriter& console) {
  if (console.redirected() || !console.input_is_terminal()) return;
  console.WriteLineEnd();
  console.WriteUnfitted("Hit any key to return to system");
  keyboard.AwaitKeyPress();
  console.WriteLineEnd();
}

}  // namespace brindle4
