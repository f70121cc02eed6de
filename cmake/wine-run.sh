#!/bin/sh
# Runs a test program under Wine: the command given is wine and the program
# with its arguments, or a command that runs them. Its output is passed on as
# it comes, standard output and standard error apart, and its exit status is
# the runner's.
#
# Now and then Wine fails to start a program: it ends within a fraction of
# a second with a failure status before the program ran (a test program
# always writes something), with no output at all or only Wine's own
# complaint that it lost its server ("wine client error:...", as when the
# prefix's wineserver is just quitting). Such a start, and nothing else, is
# made once more, and the runner says so on standard error. Any other end,
# a failure included, is the test's own and is passed on as it is.
#
# Usage: wine-run.sh COMMAND [ARGUMENT...]

# Under this many milliseconds a silent failure is a start that failed.
start_limit_ms=500

kept=$(mktemp -d) || exit 125
trap 'rm -rf "$kept"' EXIT

started=$(date +%s%N)
# Standard output goes through the outer tee, standard error (moved to the
# inner pipe) through the inner one; each keeps a copy of what passed.
{
  {
    "$@" 3>&-
    echo $? >"$kept/status"
  } 2>&1 1>&3 | tee "$kept/err" >&2 3>&-
} 3>&1 | tee "$kept/out"
ended=$(date +%s%N)

status=$(cat "$kept/status" 2>/dev/null) || status=125
elapsed_ms=$(((ended - started) / 1000000))
if [ "$status" -ne 0 ] && [ ! -s "$kept/out" ] && ! grep -q -v '^wine client error:' "$kept/err" &&
  [ "$elapsed_ms" -lt "$start_limit_ms" ]; then
  echo "wine-run: ended with status $status after $elapsed_ms ms without any output of its own," \
    "so Wine did not start it: starting it once more" >&2
  rm -rf "$kept"
  trap - EXIT
  exec "$@"
fi
exit "$status"
