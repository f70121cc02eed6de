#!/bin/sh
# Runs a command on a pseudo-terminal of its own, made by script(1), and ends
# with the command's exit status. Wine gives a Windows program a working
# console only when it runs on a terminal, and the console tests need one.
# The listing of a test program's tests (--gtest_list_tests) runs without
# it, so that the names arrive as plain lines.
for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then
    exec "$@"
  fi
done
command=
for arg in "$@"; do
  quoted=$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")
  command="$command '$quoted'"
done
exec script -qefc "$command" /dev/null </dev/null
