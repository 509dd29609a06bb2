#!/usr/bin/env bash
# Every C++ file of the tree is laid out as .clang-format says: a file that differs is named, with
# the first place clang-format would change, and the check fails. Where clang-format is not
# installed the check is skipped (the set-up installs it, so the test command always runs it).
# usage: format_test.sh <source folder> [clang-format]
set -uo pipefail
src=$1
tool=${2:-clang-format}
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "clang-format is not installed: the layout is not checked"
  exit 77
fi
cd "$src" || exit 1
# The project's own C++ files (cmake/asio_guard stands in for a third-party header and keeps its layout).
count=$(find src standin tests bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) | wc -l)
report=$(find src standin tests bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0 |
  xargs -0 -n 64 -P 2 "$tool" --style=file --dry-run --Werror 2>&1)
differ=$(printf '%s\n' "$report" | grep -oE '^[^:]+\.(cpp|h|hpp):[0-9]+:[0-9]+: error' | sort -t: -k1,1 -u)
if [ -n "$differ" ]; then
  printf '%s\n' "$differ" | sed -E 's/^([^:]+):([0-9]+):[0-9]+: error/FAIL: \1 differs from .clang-format from line \2 (clang-format -i \1)/'
  echo "$count files checked, $(printf '%s\n' "$differ" | wc -l) differ from .clang-format"
  exit 1
fi
if printf '%s\n' "$report" | grep -q .; then
  echo "clang-format could not check the files:"; printf '%s\n' "$report" | head -n 20
  exit 1
fi
echo "$count files checked, all laid out as .clang-format says"
