// Platform: the one small interface over the operating system. The channels
// open, read, write, cut and close files through it; the console writes to
// standard output through it; the statement check asks it for key requests.
// Each operating system has one implementation (posix_platform.h); tests use
// FakePlatform (fake_platform.h), which holds files in memory and can make
// any call fail. Faults are raised as Failure with the number of the
// condition; nothing returns an error code.
#pragma once

#include <csignal>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace brindle4 {

/// A file name after the program's name rules: an optional drive letter,
/// whether it starts at the root, and its components with "." and ".."
/// already resolved. The components keep the letter case they were given
/// in; the platform matches them without regard to case.
struct FileName {
  char drive = 0;  ///< upper-case drive letter, or 0 when none was given
  bool from_root = false;
  std::vector<std::string> parts;
};

/// `name` with the letters a to z upper-cased and every other byte kept:
/// the form in which names are matched without regard to letter case.
inline std::string UpperCaseName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

/// A file opened through the platform.
using FileHandle = int;

/// The key requests seen by the keyboard watch since they were last taken.
struct KeyRequests {
  bool break_key = false;
  bool pause = false;
  bool printer_echo = false;

  bool any() const { return break_key || pause || printer_echo; }
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// Where `name` leads: the path of the existing file it matches, or the
  /// path a new file of that name would get. Two names that denote one file
  /// give the same result. Never fails.
  virtual std::string Locate(const FileName& name) = 0;

  /// Opens an existing file for reading only.
  virtual FileHandle OpenToRead(const FileName& name) = 0;

  /// Opens an existing file for writing only, or creates it; the contents
  /// stay until Truncate.
  virtual FileHandle OpenToWrite(const FileName& name) = 0;

  /// Reads up to `into.size()` bytes; returns how many, 0 at the end.
  virtual std::size_t Read(FileHandle file, std::span<char> into) = 0;

  /// Writes `bytes`; returns how many the system accepted, which is fewer
  /// than asked only when the medium is full.
  virtual std::size_t Write(FileHandle file, std::span<const char> bytes) = 0;

  /// Cuts the file to length 0.
  virtual void Truncate(FileHandle file) = 0;

  /// Closes the file. The handle is gone even when this fails.
  virtual void Close(FileHandle file) = 0;

  /// Whether the file is a character device rather than a disk file.
  virtual bool IsCharacterDevice(FileHandle file) = 0;

  /// Whether standard output, and standard input, is a terminal.
  virtual bool StdoutIsTerminal() = 0;
  virtual bool StdinIsTerminal() = 0;

  /// The terminal's column count.
  virtual int TerminalColumns() = 0;

  /// Writes `bytes` to standard output in one system write; a refusal is
  /// ignored.
  virtual void WriteStdout(std::string_view bytes) = 0;

  /// Starts the keyboard watch that sets the key requests; on a terminal
  /// this puts standard input into a mode in which the keys arrive as bytes.
  virtual void StartKeyWatch() = 0;
  /// Removes the keyboard watch, putting standard input back as it was.
  virtual void StopKeyWatch() = 0;

  /// Takes the key requests that arrived since the last call, clearing them.
  /// Makes no system call when no key was pressed.
  virtual KeyRequests TakeKeyRequests() = 0;

  /// A word that the keyboard watch makes non-zero whenever a key request
  /// may have come in that TakeKeyRequests has not taken yet, so that a
  /// statement check that finds it zero need not ask. Valid while the watch
  /// runs. Null when the platform keeps no such word: then every check asks.
  virtual const volatile std::sig_atomic_t* KeyRequestHint() { return nullptr; }

  /// Holds until a key that ends a pause is pressed; the key is discarded.
  /// Modifier and lock keys, the Insert key and the pause key itself do not
  /// end it; the break key ends only the pause.
  virtual void WaitForPauseEnd() = 0;

  /// Discards the keystrokes that are pending.
  virtual void DiscardKeys() = 0;

  /// After a short pause, discards the pending keystrokes and waits for one
  /// key press, without echo.
  virtual void AwaitKeyPress() = 0;

  /// Writes `bytes` to the standard printer device, opening it on first
  /// use. Raises 24 "Device timeout" when it cannot be opened, 27 "Out of
  /// paper" when it has no paper, 25 "Device fault" or 57 "Device I/O
  /// error" when it refuses the bytes.
  virtual void WritePrinter(std::string_view bytes) = 0;
};

}  // namespace brindle4
