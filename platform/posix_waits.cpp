// The waits for another party on the POSIX platform (the other end of a
// pipe, a FIFO, a socket or a device) under the keyboard watch, and their
// end once the run is ending.
//
// A read, a write or an open that can wait for another party waits in ppoll
// with the requests let in, having looked at their flags with the requests
// held off: one that comes in between still ends the wait. Once the run is
// ending, a wait for anything but a terminal gives way at once unless the
// descriptor is ready (nobody may ever read it); a terminal is read by
// whoever sits at it, so "*Break*" and the key wait's prompt wait for room,
// until a signal asks the program to end.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_console.h"
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

namespace brindle4 {

namespace posix {

bool AwaitReady(int fd, short events) {
  if (g_requests_watched == 0) return true;
  const SignalsBlocked held(RequestSignals());
  const bool ending = g_waits_end != 0;
  if (!ending && SomethingCameIn()) return false;
  // A look first, so that only a wait that waits has no time limit (what a
  // wait for a key looks like from outside).
  pollfd ready{fd, events, 0};
  const timespec now{0, 0};
  int count = ppoll(&ready, 1, &now, &held.open());
  // Once the run is ending, only a terminal is waited for, and only until a
  // signal asks the program to end.
  const bool gives_way = ending && (g_end_signal != 0 || isatty(fd) != 1);
  if (count == 0 && !gives_way) count = ppoll(&ready, 1, nullptr, &held.open());
  return count > 0 || (count < 0 && errno != EINTR);  // a refused poll: the call tells why
}

bool WaitWouldBeCut() { return g_requests_watched != 0 && (g_waits_end != 0 || SomethingCameIn()); }

}  // namespace posix

using posix::g_waits_end;

void PosixPlatform::EndWaits() { g_waits_end = 1; }

}  // namespace brindle4
