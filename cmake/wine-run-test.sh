#!/bin/sh
# The decision of wine-run.sh, on stand-ins for a Wine run: only a silent
# failure within a fraction of a second is started again, once, and said so;
# every other end is passed on as it is, with its output where it belongs.
#
# Usage: wine-run-test.sh PATH-OF-wine-run.sh

runner=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d) || exit 125
trap 'rm -rf "$scratch"' EXIT

# The stand-in: counts its runs in the file "runs", then does as told.
cat >"$scratch/stand-in" <<'EOF'
runs=$(($(cat runs 2>/dev/null || echo 0) + 1))
echo "$runs" >runs
case $1 in
  fails-silently-once) [ "$runs" -gt 1 ] && { echo "tests passed"; exit 0; }; exit 1 ;;
  fails-silently) exit 3 ;;
  fails-saying-so) echo "a test failed"; exit 1 ;;
  fails-on-standard-error) echo "no such file" >&2; exit 4 ;;
  loses-its-server-once)
    [ "$runs" -gt 1 ] && { echo "tests passed"; exit 0; }
    echo "wine client error:0: recvmsg: Connection reset by peer" >&2; exit 1 ;;
  loses-its-server-and-says-more)
    echo "wine client error:0: recvmsg: Connection reset by peer" >&2; echo "no such file" >&2; exit 1 ;;
  fails-silently-slowly) sleep 1; exit 1 ;;
  passes-silently) exit 0 ;;
esac
EOF

failed=0
# check WHAT STATUS RUNS OUT ERR-PATTERN: runs the stand-in told WHAT through
# the runner, and compares its status, its number of runs, its standard
# output, and its standard error with a grep pattern ("" for empty).
check() {
  rm -f "$scratch/runs"
  out=$(cd "$scratch" && sh "$runner" sh ./stand-in "$1" 2>"$scratch/err")
  status=$?
  runs=$(cat "$scratch/runs" 2>/dev/null || echo 0)
  err=$(cat "$scratch/err")
  problem=
  [ "$status" = "$2" ] || problem="$problem status $status, not $2;"
  [ "$runs" = "$3" ] || problem="$problem $runs runs, not $3;"
  [ "$out" = "$4" ] || problem="$problem standard output '$out', not '$4';"
  if [ -z "$5" ]; then
    [ -z "$err" ] || problem="$problem standard error '$err', not empty;"
  else
    printf '%s\n' "$err" | grep -q -- "$5" || problem="$problem standard error '$err', not /$5/;"
  fi
  if [ -n "$problem" ]; then
    echo "FAILED $1:$problem"
    failed=1
  else
    echo "ok $1"
  fi
}

retry="Wine did not start it: starting it once more"
check fails-silently-once 0 2 "tests passed" "$retry"
check fails-silently 3 2 "" "$retry"
check fails-saying-so 1 1 "a test failed" ""
check fails-on-standard-error 4 1 "" "^no such file\$"
check loses-its-server-once 0 2 "tests passed" "$retry"
check loses-its-server-and-says-more 1 1 "" "^no such file\$"
check fails-silently-slowly 1 1 "" ""
check passes-silently 0 1 "" ""
exit $failed
