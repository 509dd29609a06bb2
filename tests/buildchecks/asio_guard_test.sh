#!/usr/bin/env bash
# The asio guard stops a compile unit that reaches asio without the tree's settings, and lets one
# with them through.
# usage: asio_guard_test.sh <C++ compiler> <guard include folder>
set -euo pipefail
cxx=$1 guard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <asio/error_code.hpp>\n' >"$work/unit.cpp"
compile() { "$cxx" -std=c++20 -fsyntax-only -I"$guard" "$@" "$work/unit.cpp" 2>"$work/errors"; }

status=0
for missing in "-DASIO_STANDALONE" "-DASIO_DISABLE_THREAD_KEYWORD_EXTENSION" ""; do
  if compile $missing; then
    echo "FAIL: compiled with only '$missing'"; status=1
  elif ! grep -q "without the tree's asio settings" "$work/errors"; then
    echo "FAIL: with only '$missing' the build stopped for another reason:"; cat "$work/errors"; status=1
  fi
done
if ! compile -DASIO_STANDALONE -DASIO_DISABLE_THREAD_KEYWORD_EXTENSION; then
  echo "FAIL: refused a unit with the tree's settings:"; cat "$work/errors"; status=1
fi
exit $status
