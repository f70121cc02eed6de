// The waits of the Win32 platform for another party, and their cut by a
// break or by the end of the run (win32_waits.h).
#include "platform/win32_waits.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/win32_console.h"
#include "platform/win32_platform.h"

namespace brindle4 {

namespace win32 {

namespace {

/// Held by the run's thread to arm and disarm a call, and by the canceller
/// while it cancels.
SRWLOCK g_lock = SRWLOCK_INIT;
/// The run's thread is in an armed call, or about to make one; cleared
/// before the lock is taken to disarm, so that the canceller lets go.
std::atomic<bool> g_in_call{false};
/// Whom the armed call waits for. Under the lock.
Party g_party = Party::kNone;
/// Whether the canceller cancelled the armed call. Under the lock.
bool g_cancelled = false;
/// Set once the run is ending.
std::atomic<bool> g_waits_end{false};

/// Wakes the canceller; made with the platform, so that the control handler
/// never meets it closed.
HANDLE g_cut_event = nullptr;

/// The canceller, while the watch runs (only the run's thread touches it).
struct Canceller {
  HANDLE run_thread = nullptr;
  HANDLE stop = nullptr;
  std::thread thread;
};
Canceller g_canceller;

/// Whether the armed call is to be cut: a break not yet taken, or the run
/// ending and the call waiting for another party than the console.
bool CutWanted() { return g_break_requested != 0 || (g_waits_end && g_party == Party::kOther); }

/// Cancels the armed call while it lasts and is to be cut. Under the lock.
void CancelArmedCall(HANDLE run_thread) {
  while (g_in_call && CutWanted()) {
    if (CancelSynchronousIo(run_thread)) {
      g_cancelled = true;
    } else if (GetLastError() != ERROR_NOT_FOUND) {
      return;  // the system cannot cancel it: the call ends as it ends
    }
    // Not yet in the system, or more of it to cancel: again, until it ends.
    SwitchToThread();
  }
}

void RunCanceller(HANDLE run_thread, HANDLE stop) {
  const HANDLE events[] = {stop, g_cut_event};
  while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    AcquireSRWLockExclusive(&g_lock);
    CancelArmedCall(run_thread);
    ReleaseSRWLockExclusive(&g_lock);
  }
}

}  // namespace

Party PartyOf(void* handle) {
  DWORD mode;
  if (GetConsoleMode(handle, &mode)) return Party::kConsole;
  return GetFileType(handle) == FILE_TYPE_DISK ? Party::kNone : Party::kOther;
}

WaitStart BeginWait(Party party) {
  if (party == Party::kNone || g_canceller.run_thread == nullptr) return WaitStart::kFree;
  AcquireSRWLockExclusive(&g_lock);
  const bool cut = g_break_requested != 0;  // taken at the run's next check
  if (!cut) {
    g_party = party;
    g_cancelled = false;
    g_in_call = true;
  }
  ReleaseSRWLockExclusive(&g_lock);
  if (cut) return WaitStart::kCut;
  if (g_waits_end && party == Party::kOther) SetEvent(g_cut_event);
  return WaitStart::kArmed;
}

bool EndWait() {
  g_in_call = false;
  AcquireSRWLockExclusive(&g_lock);
  const bool cancelled = g_cancelled;
  g_cancelled = false;
  g_party = Party::kNone;
  ReleaseSRWLockExclusive(&g_lock);
  return cancelled;
}

void MakeCutEvent() { g_cut_event = CreateEventW(nullptr, FALSE, FALSE, nullptr); }

void CloseCutEvent() {
  CloseHandle(g_cut_event);
  g_cut_event = nullptr;
}

void StartCuts() {
  g_waits_end = false;
  HANDLE run_thread = nullptr;
  const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop == nullptr ||
      !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &run_thread, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    if (stop != nullptr) CloseHandle(stop);
    return;  // no cut: the calls wait as they wait
  }
  g_canceller.stop = stop;
  g_canceller.thread = std::thread(RunCanceller, run_thread, stop);
  g_canceller.run_thread = run_thread;
}

void StopCuts() {
  if (g_canceller.run_thread == nullptr) return;
  SetEvent(g_canceller.stop);
  g_canceller.thread.join();
  CloseHandle(g_canceller.stop);
  CloseHandle(g_canceller.run_thread);
  g_canceller = {};
}

void CutTheWait() { SetEvent(g_cut_event); }

void EndAllWaits() { g_waits_end = true; }

}  // namespace win32

void Win32Platform::EndWaits() { win32::EndAllWaits(); }

}  // namespace brindle4
