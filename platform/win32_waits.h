// The cut of the Win32 platform's waits for another party. A read or a
// write on a pipe, a device or the console blocks the run's thread in the
// system; a break (Ctrl+C, Ctrl+Break) cuts such a call short at once, and
// once the run is ending every such call but the console's gives way where
// it would wait. The cut is made by a thread of the watch's own, the
// canceller, with CancelSynchronousIo on the run's thread.
//
// A call is armed before it is made and disarmed after, under one lock that
// the canceller also holds while it cancels: a break that comes in before
// the arming is seen by the arming (the call is not made), one that comes
// in after it is cancelled, again and again until the call is over, and no
// cancel ever reaches a call that was not armed. Only the watch's thread
// (the run's) makes armed calls.
#pragma once

namespace brindle4::win32 {

/// Whom a call on a handle can wait for.
enum class Party {
  kNone,     ///< nobody: a disk file
  kOther,    ///< another program or a device: a pipe, a named pipe, NUL, a port
  kConsole,  ///< whoever sits at the console, who is waited for also as the run ends
};

/// Whom a call on `handle` (a HANDLE) can wait for.
Party PartyOf(void* handle);

/// How a call begins: unarmed (no watch, or a disk file), armed, or cut
/// already by a break that the run has not taken yet (then it is not made).
enum class WaitStart { kFree, kArmed, kCut };

WaitStart BeginWait(Party party);
/// Disarms the call begun armed; returns whether it was cancelled.
bool EndWait();

/// Makes `call`, a call on the run's thread that can wait for `party`, so
/// that a break cuts it short; returns whether it was cut short (before it
/// was made, or while it waited).
template <typename Call>
bool CutShort(Party party, Call call) {
  const WaitStart start = BeginWait(party);
  if (start == WaitStart::kCut) return true;
  call();
  return start == WaitStart::kArmed && EndWait();
}

/// Makes the event that wakes the canceller; once, with the platform.
void MakeCutEvent();
void CloseCutEvent();

/// Starts the canceller for the calling thread, the run's, as the watch
/// starts; stops it as the watch stops.
void StartCuts();
void StopCuts();

/// Wakes the canceller: called by the control handler once it has set the
/// break request.
void CutTheWait();

/// From now on a call armed for another party than the console gives way
/// where it would wait: the run is ending.
void EndAllWaits();

}  // namespace brindle4::win32
