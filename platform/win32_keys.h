// What the keys of a Windows console mean to the keyboard watch. The console
// hands over key events with virtual-key codes and characters; the watch
// needs only to tell the break, pause and printer-echo keys from the keys
// that hold a pause on and from the rest.
#pragma once

#include <optional>

namespace brindle4::win32 {

/// A key as the keyboard watch sees it.
enum class Key : unsigned char {
  kBreak,        ///< Ctrl+Break or Ctrl+C, when the console hands them over as keys
  kPause,        ///< Pause (what Ctrl+NumLock sends), Ctrl+S
  kPrinterEcho,  ///< Ctrl+P
  kInsert,       ///< does not end a pause
  kOther,        ///< any other key: ends a pause, ends the key wait
};

/// The key of one console key event: its press or release (`down`), its
/// virtual-key code, the character it gives (0 for none) and the state of
/// the modifier keys (the console's dwControlKeyState). None for a release
/// and for a modifier or lock key alone (Shift, Ctrl, Alt, the Windows keys,
/// Caps Lock, Num Lock, Scroll Lock), which the run never sees.
std::optional<Key> KeyOf(bool down, unsigned virtual_key, wchar_t character,
                         unsigned long control_state);

}  // namespace brindle4::win32
