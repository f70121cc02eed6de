// The program's key rules, and the points of a run where keys take effect.
// The keyboard watch (platform.h) only gathers the keys; here a key becomes
// a request:
//
//   Ctrl+C, Ctrl+Break  break: the run ends with "*Break*"
//   Ctrl+S, Pause       pause: the run holds until a key that ends the pause
//   Ctrl+P              printer echo, on or off
//   any other key       discarded
//
// The keys are taken in the order they came, up to a pause key; the keys
// behind it are the pause's. Two presses of one key between two checks
// count as one. A pause ends at any key but Insert, a modifier or lock key
// alone and the pause keys themselves, and the key that ends it is
// discarded; a break during a pause ends only the pause.
//
// Keys take effect at the statement check that the run makes at the start
// of its statements. A break also takes effect at the check that each
// block read makes, so that a run reading a long stretch without
// statements (the dump's header and records) can still be broken. A signal
// that asks the program to end does so at either check.
//
// A call that waits for another party (an open, a read, a write) is cut
// short by a key or a signal; the wrappers below then make the block read's
// check and go on. Once the run is ending by a break or a signal, waits give
// way at once, and what the other party cannot take then is left.
#pragma once

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "textio/console.h"

namespace brindle4 {

// Exceptions, as failures are: each ends the whole run from any check, deep in a stage or a read.

/// Raised at a check after the break key: the run ends as after a failure
/// report, with "*Break*" in place of the report.
struct BreakRequest {};

/// Raised at a check after a signal asked the program to end: the run ends
/// as after the break key, without "*Break*" and without the key wait, and
/// the process then ends by `signal`.
struct EndRequest {
  int signal;
};

class KeyCheck {
 public:
  KeyCheck(Keyboard& keyboard, ConsoleWriter& console) : keyboard_(keyboard), console_(console) {}
  KeyCheck(const KeyCheck&) = delete;
  KeyCheck& operator=(const KeyCheck&) = delete;
  ~KeyCheck() { Stop(); }

  /// The check at the start of a statement: switches the printer echo,
  /// holds for the pause key, and raises BreakRequest for the break key,
  /// with the pending keystrokes discarded. The first check starts the
  /// keyboard watch. With no key pressed it makes no system call.
  void StatementCheck();

  /// The check before a block is read: raises BreakRequest for a break key
  /// taken before any pause key; every other key waits for the next
  /// statement check.
  void BlockCheck();

  /// The wait at the end of a run, made only when standard input and
  /// standard output are both the terminal: a line end, "Hit any key to
  /// return to system", a short pause, the pending keystrokes discarded,
  /// one key awaited (a modifier or lock key alone is none), a line end.
  /// A signal that asks the program to end ends the wait too, and once one
  /// has come no wait is made.
  void KeyWait();

  /// Removes the keyboard watch, putting back what it changed.
  void Stop();

  /// After a call's wait for another party was cut short: the block check,
  /// then true to go on with the call. Once the run's steps are over it
  /// raises nothing: false when a break or a request to end has come in
  /// (then no wait holds the run any more), when the call gives up what it
  /// could not hand over.
  bool GoOnAfterCut();

  /// The run's steps are over (a failure is being reported): a break or a
  /// request to end that comes from now on raises nothing, and only ends
  /// the waits.
  void StepsOver() { steps_over_ = true; }

 private:
  /// Starts the watch on the first look, takes the keys that came and
  /// raises EndRequest once a signal asked the program to end.
  void Look();
  /// Discards the pending keystrokes and raises BreakRequest.
  [[noreturn]] void Break();
  /// Raises EndRequest for `signal`.
  [[noreturn]] void End(int signal);
  /// From here on the run is ending: no wait holds it.
  void EndWaits();
  /// Holds until a key ends the pause.
  void Pause();
  void Discard();

  Keyboard& keyboard_;
  ConsoleWriter& console_;
  bool watching_ = false;
  bool steps_over_ = false;   ///< a failure report, a break or a request to end came
  bool waits_ended_ = false;  ///< no wait holds the run any more
  /// The keys taken and not yet acted on, in their order.
  std::vector<Key> keys_;
};

/// The file system as a run's channels see it: each file read makes the
/// block read's key check before it reads; an open, a read or a write whose
/// wait a key or a signal cut short makes it, then goes on. The files it
/// opens are never null.
class KeyCheckedFiles final : public FileSystem {
 public:
  KeyCheckedFiles(FileSystem& files, KeyCheck& keys) : files_(files), keys_(keys) {}

  std::unique_ptr<File> OpenToRead(const FileName& name) override;
  std::unique_ptr<File> OpenToWrite(const FileName& name) override;

 private:
  FileSystem& files_;
  KeyCheck& keys_;
};

}  // namespace brindle4
