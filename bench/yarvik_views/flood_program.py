#!/usr/bin/env python3
"""The yarvik program under a flood of frequency messages: yarvik on an Xvfb display of its own with
the default renderer, linked to the UI link test peer playing the plugin, which sends 1,000 frequency
messages a second for some seconds. Reports (a bench, not a test: it checks no limit):

- frames drawn a second during the flood and the longest gap between two frames (the scene graph's
  own timing lines, QSG_RENDER_TIMING);
- the frequency messages the GUI thread handled by the end of the flood and by its exit;
  the GUI thread prepares every frame, so the longest gap bounds how late it takes a key press
  (the offscreen bench measures key presses themselves);
- the time from SIGTERM, sent as the flood ends, to the end of the process.

The program runs on a session bus of the bench's own (it starts itself again under
dbus-run-session), so no bus daemon the keychain asks for outlives it.

Usage: flood_program.py <yarvik> <uilink_peer> [seconds] [messages a second]
"""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The tests' module for starting and ending programs, from the source tree.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "suite"))
import child_processes  # noqa: E402

DEADLINE = 30.0


def wait_for(predicate, what):
    return child_processes.wait_for(predicate, DEADLINE, what)


class Lines:
    """A process's output read line by line as it comes, each with its arrival time."""

    def __init__(self, stream):
        self.lines = []
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            self.lines.append((time.monotonic(), line.rstrip("\n")))

    def find(self, text):
        return next((t for t, line in self.lines if text in line), None)


def main():
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv])
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 1
    yarvik, peer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    rate = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    work = tempfile.mkdtemp(prefix="yarvik-flood-")
    processes = []
    try:
        xvfb, display = child_processes.start_xvfb("-screen", "0", "1024x768x24")
        processes.append(xvfb)

        port_file = os.path.join(work, "peer.port")
        peer_proc = child_processes.start([peer, "--listen", "--port", "0", "--port-file", port_file, "--once"],
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                          text=True)
        processes.append(peer_proc)
        peer_out = Lines(peer_proc.stdout)
        port = int(wait_for(lambda: os.path.isfile(port_file) and open(port_file).read().strip(), "peer port"))

        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "ReradErovod"))
        with open(os.path.join(config, "ReradErovod", "ZARN Pilot Client.conf"), "w") as f:
            f.write("[trevak]\naddress=127.0.0.1\nport=%d\n" % port)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=config, HOME=work,
                   YARVIK_INSTANCE_KEY="flood-%d" % os.getpid(), QSG_RENDER_TIMING="1",
                   XDG_RUNTIME_DIR=work, QT_DISABLE_AUDIO_PREPARE="1")
        program = child_processes.start([yarvik, "--connect"], env=env, cwd=work, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, errors="replace")
        processes.append(program)
        out = Lines(program.stderr)
        try:
            wait_for(lambda: out.find("connection state: ESTABLISHED"), "the link")
            wait_for(lambda: out.find("Frame prepared"), "a first frame")
        except AssertionError:
            print("\n".join(line for _, line in out.lines[-20:]), file=sys.stderr)
            raise
        time.sleep(1.0)  # the window settles; frames of the start are not part of the figures

        def frames_between(start, end):
            return [t for t, line in out.lines if "Frame prepared" in line and start <= t <= end]

        # 1,000 messages a second, written to the peer in slices of 10 ms.
        sent = 0
        start = time.monotonic()
        stop = threading.Event()

        def flood():
            nonlocal sent
            while not stop.is_set():
                due = min(int((time.monotonic() - start) * rate), int(seconds * rate))
                batch = "".join('SV_ACTIVE_FREQ_TEXT_MESSAGE "DLH4AB, climb flight level 100, line %d" EDDF_TWR\n'
                                % i for i in range(sent, due))
                if batch:
                    peer_proc.stdin.write(batch)
                    peer_proc.stdin.flush()
                    sent = due
                if sent >= seconds * rate:
                    return
                time.sleep(0.01)

        sender = threading.Thread(target=flood, daemon=True)
        sender.start()

        sender.join()
        end = time.monotonic()
        handled = lambda: sum(1 for _, line in out.lines if "Recv Active Freq Message: DLH4AB" in line)
        handled_at_end = handled()
        # The quit request comes while whatever the program has not handled yet still waits.
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(60)
        except subprocess.TimeoutExpired:
            pass
        exit_s = time.monotonic() - end
        out.thread.join(5)

        frames = frames_between(start, end)
        gaps = [b - a for a, b in zip([start] + frames, frames + [end])]
        print("flood: %d messages in %.1f s (%d a second)" % (sent, end - start, rate))
        print("messages handled: %d when the flood ended, %d before the program stopped" % (handled_at_end,
                                                                                       handled()))
        print("frames: %d, %.1f a second, longest gap %.0f ms" % (len(frames), len(frames) / (end - start),
                                                                 max(gaps) * 1000))
        print("gaps between frames over 100 ms: %d" % sum(1 for g in gaps if g > 0.1))
        print("exit after SIGTERM: %.0f ms (status %s)" % (exit_s * 1000, program.returncode))
        return 0
    finally:
        for p in reversed(processes):
            child_processes.end_group(p)


if __name__ == "__main__":
    sys.exit(main())
