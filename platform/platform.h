// Platform: the interfaces over the operating system, one per concern. The
// channels open files through a FileSystem and own each File they get; the
// console writes through a Screen and a Printer; the statement check takes
// the keys from a Keyboard. Platform is all four, as each operating system
// implements them (posix_platform.h, win32_platform.h); tests use
// FakePlatform (fake_platform.h), which holds files in memory and can make
// any file call fail. Faults are raised as Failure with the number of the
// condition; nothing returns an error code. A call that waits for another
// party gives way to a key or a signal that the keyboard watch takes, and
// says so in what it returns (Transfer, a null file, a short count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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

/// What the system says a file is (device and inode, or volume and file
/// index): two opens of one file have equal ids, whatever names led to
/// them.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

/// What kind of file a file is. Only a disk file is cut to length 0; a
/// character device is written a byte at a time; a stream (a pipe, a FIFO,
/// a socket) takes the blocks as they come.
enum class FileKind { kDisk, kCharacterDevice, kStream };

/// What a read or a write did: how many bytes it moved, and whether a key
/// or a signal that the keyboard watch takes cut short its wait for the
/// other party (a pipe's reader or writer, a terminal, a device). A cut
/// read moved nothing; a cut write may have moved part. The caller looks at
/// the keys, then goes on with the rest.
struct Transfer {
  std::size_t count = 0;
  bool cut_short = false;
};

/// A file opened through a FileSystem, owned by whoever holds it. Dropping
/// a file that is still open closes it, ignoring a refusal: the owner that
/// wants to hear of one calls Close. A file must not outlive the platform
/// that opened it. Read, Write and Truncate on a closed file raise 75.
class File {
 public:
  File(FileId id, FileKind kind) : id_(id), kind_(kind) {}
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Reads up to `into.size()` bytes; returns how many, 0 at the end, or
  /// none and cut short when a wait for input was cut short.
  virtual Transfer Read(std::span<char> into) = 0;

  /// Writes `bytes`; returns how many the system accepted, which is fewer
  /// than asked only when the medium is full or when a wait for room was
  /// cut short (then marked so).
  virtual Transfer Write(std::span<const char> bytes) = 0;

  /// Cuts a disk file to length 0; the position stays where it is.
  virtual void Truncate() = 0;

  /// Closes the file; raises when the system refuses the close. The file
  /// is closed afterwards either way.
  virtual void Close() = 0;

  const FileId& id() const { return id_; }
  FileKind kind() const { return kind_; }

 private:
  FileId id_;
  FileKind kind_;
};

/// The files, by name relative to the current directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens an existing file for reading only. Null when the open waited
  /// for the other party (a FIFO with no writer) and a key or a signal
  /// that the keyboard watch takes cut the wait short.
  virtual std::unique_ptr<File> OpenToRead(const FileName& name) = 0;

  /// Opens an existing file for writing only, or creates it; the contents
  /// stay until Truncate. Null as OpenToRead (a FIFO with no reader).
  virtual std::unique_ptr<File> OpenToWrite(const FileName& name) = 0;
};

/// The standard streams that the console can write to.
enum class StandardStream { kOutput, kError };

/// Standard output and standard error, and what the program asks about the
/// terminals.
class Screen {
 public:
  virtual ~Screen() = default;

  /// The identity of the disk file that `stream` writes to, as File::id()
  /// gives it; none when the stream is a terminal, a pipe, a device or
  /// closed.
  virtual std::optional<FileId> DiskFileOf(StandardStream stream) = 0;

  /// Whether standard output, and standard input, is a terminal.
  virtual bool StdoutIsTerminal() = 0;
  virtual bool StdinIsTerminal() = 0;

  /// The terminal's column count.
  virtual int TerminalColumns() = 0;

  /// Writes `bytes` to standard output; a refusal is ignored. Returns how
  /// many went out before a key or a signal that the keyboard watch takes
  /// cut short a wait for room; all of them otherwise.
  virtual std::size_t WriteStdout(std::string_view bytes) = 0;

  /// Writes `bytes` to standard error as they are, as WriteStdout.
  virtual std::size_t WriteStderr(std::string_view bytes) = 0;
};

/// A key as the keyboard watch hands it over: the few keys that the program
/// tells apart, whatever the system's keyboard sends. What each key does is
/// the program's rule (textio/keys.h), not the platform's.
enum class Key : unsigned char {
  kCtrlC,
  kCtrlBreak,  ///< also a break asked for from outside the keyboard (an interrupt)
  kCtrlS,
  kPause,  ///< the Pause key, which Ctrl+NumLock gives
  kCtrlP,
  kInsert,
  kShiftAlone,  ///< a modifier or lock key pressed alone: Shift, Ctrl, Alt, Caps Lock, ...
  kOther,       ///< any other key
};

/// The keyboard: the watch that gathers the keys pressed during a run, and
/// the signals that ask the program to end, until the program takes them.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  /// Starts the keyboard watch; on a terminal this puts standard input into
  /// a mode in which the keys arrive one by one.
  virtual void StartKeyWatch() = 0;
  /// Removes the keyboard watch, putting standard input back as it was.
  virtual void StopKeyWatch() = 0;

  /// Appends the keys that arrived since the last call, in their order.
  /// Makes no system call when no key arrived.
  virtual void TakeKeys(std::vector<Key>& keys) = 0;

  /// Waits until keys arrive, or the program is asked to end, and appends
  /// the keys. False when no key can come: standard input is no terminal
  /// that the watch reads, or it hung up.
  virtual bool AwaitKeys(std::vector<Key>& keys) = 0;

  /// Discards the keystrokes that are pending, a break asked for from
  /// outside included.
  virtual void DiscardKeys() = 0;

  /// Lets `milliseconds` pass.
  virtual void Linger(int milliseconds) = 0;

  /// The signal that asked the program to end (a number of the system's),
  /// once one has come in while the watch ran; 0 before. Makes no system
  /// call.
  virtual int EndSignal() = 0;

  /// From now on a wait for another party (an open, a read, a write) gives
  /// way at once, as if cut short: the run is ending by a break or by a
  /// signal, and what cannot be handed over now is left. The key wait
  /// still waits.
  virtual void EndWaits() = 0;

  /// Ends the process by `signal`, with the system's default action for
  /// it, so that whoever started the program sees the signal. Called once
  /// the watch is removed; returns only on a platform that cannot end so.
  virtual void EndBySignal(int signal) = 0;
};

/// The standard printer device.
class Printer {
 public:
  virtual ~Printer() = default;

  /// Writes `bytes` to the standard printer device, opening it on first
  /// use. Raises 24 "Device timeout" when it cannot be opened, 27 "Out of
  /// paper" when it has no paper, 25 "Device fault" or 57 "Device I/O
  /// error" when it refuses the bytes. Returns how many went out before a
  /// key or a signal that the keyboard watch takes cut short a wait for
  /// room; all of them otherwise.
  virtual std::size_t WritePrinter(std::string_view bytes) = 0;
};

/// All of the system the program uses, as the driver makes it: each part
/// of the program is handed only the interface it needs.
class Platform : public FileSystem, public Screen, public Keyboard, public Printer {};

}  // namespace brindle4
