// What the key events of a Windows console are as keys. The console hands
// over key events with virtual-key codes and characters; the watch turns
// each press into one of the few keys that the program tells apart.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace brindle4::win32 {

/// The key of one console key event: its press or release (`down`), its
/// virtual-key code, the character it gives (0 for none) and the state of
/// the modifier keys (the console's dwControlKeyState). None for a release.
std::optional<Key> KeyOf(bool down, unsigned virtual_key, wchar_t character,
                         unsigned long control_state);

}  // namespace brindle4::win32
