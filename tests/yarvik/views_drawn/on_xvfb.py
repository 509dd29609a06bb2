#!/usr/bin/env python3
"""Runs a views test program on an Xvfb of its own through the xcb platform, so Qt Quick draws with
its default renderer (shader effects and layers included), not the software renderer the offscreen
platform falls back to.

Usage: on_xvfb.py <program> [arguments...]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "suite"))
from child_processes import end_group, start_xvfb  # noqa: E402


def main():
    xvfb, display = start_xvfb("-screen", "0", "1280x1024x24")
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        # libxkbcommon-x11 (system library, not instrumented) hands strndup a buffer without a
        # terminator, which AddressSanitizer's strict string checks report while Qt opens the display.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")
            # Mesa's software GL driver, which these views need, leaks at exit and is unloaded by then:
            # LeakSanitizer reports an unknown module no suppression can name. The same views are
            # checked for leaks by the offscreen views test.
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        return subprocess.call(sys.argv[1:], env=env)
    finally:
        end_group(xvfb)


if __name__ == "__main__":
    sys.exit(main())
