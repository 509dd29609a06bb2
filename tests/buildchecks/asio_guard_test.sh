#!/usr/bin/env bash
# The asio guard stops a compile unit that reaches asio without the tree's settings, lets one with
# them through, and gives every unit the same asio configuration whatever it included first.
# usage: asio_guard_test.sh <C++ compiler> <guard include folder>
set -euo pipefail
cxx=$1 guard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <asio/error_code.hpp>\n' >"$work/unit.cpp"
compile() { "$cxx" -std=c++20 -fsyntax-only -I"$guard" "$@" "$work/unit.cpp" 2>"$work/errors"; }
settings=(-DASIO_STANDALONE -DASIO_DISABLE_THREAD_KEYWORD_EXTENSION)

status=0
for missing in "-DASIO_STANDALONE" "-DASIO_DISABLE_THREAD_KEYWORD_EXTENSION" ""; do
  if compile $missing; then
    echo "FAIL: compiled with only '$missing'"; status=1
  elif ! grep -q "without the tree's asio settings" "$work/errors"; then
    echo "FAIL: with only '$missing' the build stopped for another reason:"; cat "$work/errors"; status=1
  fi
done
if ! compile "${settings[@]}"; then
  echo "FAIL: refused a unit with the tree's settings:"; cat "$work/errors"; status=1
fi

# asio's configuration (every ASIO_ macro it ends up with) in a unit that reaches asio before any
# standard header, and in units that include one of the standard library first.
configuration() {
  printf '%s\n#include <asio/detail/config.hpp>\n' "$1" >"$work/order.cpp"
  "$cxx" -std=c++20 -I"$guard" "${settings[@]}" -dM -E "$work/order.cpp" | grep -E '^#define ASIO_' | sort
}
configuration "" >"$work/asio_first"
for first in "#include <cstddef>" "#include <memory>" "#include <atomic>"; do
  configuration "$first" >"$work/after"
  if ! diff "$work/asio_first" "$work/after" >"$work/difference"; then
    echo "FAIL: asio is configured differently after '$first' than before any standard header (< first, > after):"
    cat "$work/difference"; status=1
  fi
done
exit $status
