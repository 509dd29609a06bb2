#!/usr/bin/env python3
"""Runs the QML linter with the arguments in a file (one a line) and fails on anything it reports.

Usage: run_qmllint.py QMLLINT ARGUMENTS_FILE

qmllint's exit code counts only the categories at level "warning"; any line it prints (an info, a
syntax error, a failed import) fails the test too, so nothing it says goes unread.
"""
import subprocess
import sys


def main(qmllint, arguments_file):
    with open(arguments_file, encoding="utf-8") as f:
        arguments = [line for line in f.read().splitlines() if line]
    result = subprocess.run([qmllint, *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, check=False)
    print(result.stdout, end="")
    files = sum(1 for a in arguments if a.endswith((".qml", ".js")))
    if result.returncode != 0 or result.stdout.strip():
        print(f"qmllint reported on {files} files (exit code {result.returncode})")
        return 1
    print(f"qmllint: {files} files, nothing reported")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
