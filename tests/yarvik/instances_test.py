#!/usr/bin/env python3
"""The yarvik program as a process: single instance with the second-instance alert, a stale guard
after a killed instance, side-by-side instances, the window title and first size, the sounds read-me,
log rotation, a refused instance that leaves the running one's log alone, a clean stop on SIGTERM, and
a headless run that connects to a plugin stand-in named by its settings.

Every program runs on a session bus of this test's own (the script starts itself again under
dbus-run-session), so that no bus daemon the keychain asks for outlives the test.

Usage: TARVELIN_VERSION=<the project's version> instances_test.py <path to yarvik> [<path to uilink_peer>]
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "suite"))
import child_processes  # noqa: E402
from child_processes import check  # noqa: E402

DEADLINE = 30.0
# The build's own version, handed in by the test command (CMake's project version).
VERSION = os.environ.get("TARVELIN_VERSION", "")
TITLE = "ZARN Pilot Client: Tarvelin " + VERSION
STARTING = "Starting ZARN Yarvik v%s ..." % VERSION
ALERT_TITLE = "ZARN Tarvelin: Yarvik"


class Program(child_processes.Child):
    """One yarvik process whose standard error is collected as it runs."""

    def __init__(self, binary, env, cwd, args=()):
        super().__init__([binary, *args], DEADLINE, env=env, cwd=cwd)


def wait_for(predicate, timeout=DEADLINE, what="condition"):
    return child_processes.wait_for(predicate, timeout, what)


def find_window(env, title):
    result = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"], env=env,
                            capture_output=True, text=True)
    ids = result.stdout.split()
    return ids[0] if ids else None


def run_instances(binary, base_env, work):
    xvfb, display = child_processes.start_xvfb("-screen", "0", "1024x768x24")
    programs = []
    try:
        env = dict(base_env, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        # libxkbcommon-x11 (system library, not instrumented) hands strndup a buffer without a
        # terminator, which AddressSanitizer's strict string checks report while Qt opens the display.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")
        # Mesa's software GL driver, which draws the window on Xvfb, leaks at exit and is unloaded by then, so
        # LeakSanitizer reports an unknown module that no suppression can name: the scene graph draws without GL.
        env["QT_QUICK_BACKEND"] = "software"

        first = Program(binary, env, work)
        programs.append(first)
        first.wait_line(STARTING)
        main_window = wait_for(lambda: find_window(env, TITLE), what="main window")
        check(main_window is not None, "the main window's title reads " + TITLE)
        # No window manager runs here: the window's own first size is all it gets.
        geometry = subprocess.run(["xdotool", "getwindowgeometry", main_window], env=env, capture_output=True,
                                  text=True, timeout=10).stdout
        check("Geometry: 600x760" in geometry, "the main window opens at 600x760 without a window manager")
        readme = os.path.join(work, "sounds", "Readme.txt")
        check(os.path.isfile(readme) and open(readme).read().count("\n") == 9,
              "start-up put the sounds read-me into ./sounds")

        second = Program(binary, env, work)
        programs.append(second)
        window = wait_for(lambda: find_window(env, ALERT_TITLE), what="the second instance's alert")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True, timeout=10)
        subprocess.run(["xdotool", "key", "space"], env=env, check=True, timeout=10)
        code = second.wait()
        check(code == 1, "the second instance ends with status 1 after OK (got %d)" % code)
        check(not second.saw("Starting ZARN Yarvik"), "the second instance started nothing")

        first.stop(signal.SIGKILL)
        third = Program(binary, env, work)
        programs.append(third)
        third.wait_line(STARTING)
        print("ok: a start after a killed instance is not blocked")
        code = third.stop()
        check(code == 0 and third.saw("Stopping ZARN Yarvik ..."), "SIGTERM stops the program cleanly")

        multi = Program(binary, env, work, ["--multiple-instances"])
        programs.append(multi)
        multi.wait_line(STARTING)
        plain = Program(binary, env, work)
        programs.append(plain)
        plain.wait_line(STARTING)
        other = Program(binary, env, work, ["--multiple-instances"])
        programs.append(other)
        other.wait_line(STARTING)
        check(all(p.proc.poll() is None for p in (multi, plain, other)),
              "--multiple-instances runs side by side with a normal instance")
        # Stopped, not killed: a killed instance leaves its guard's segment in the system, one more at
        # each run of this test (whose keys are its own), until new guards' keys meet old segments.
        codes = [p.stop() for p in (multi, plain, other)]
        check(codes == [0, 0, 0], "the side-by-side instances stop cleanly on SIGTERM (got %s)" % codes)
    finally:
        for p in programs:
            p.end()
        child_processes.end_group(xvfb)


class PluginStandIn:
    """Accepts one user interface on 127.0.0.1, records its first frame, answers the authentication.
    It listens from the start; it accepts once serve() is called, with a deadline from then."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(DEADLINE)
        self.port = self.server.getsockname()[1]
        self.first_payload = None
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def serve(self):
        self.thread.start()

    def _read_exact(self, conn, n):
        data = b""
        while len(data) < n:
            chunk = conn.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def _serve(self):
        conn, _ = self.server.accept()
        conn.settimeout(DEADLINE)
        length = struct.unpack("<I", self._read_exact(conn, 4))[0]
        self.first_payload = self._read_exact(conn, length)
        version = VERSION.encode()
        reply = struct.pack("<HBI", 0x2000, 1, len(version)) + version + bytes([6])
        status = b"2"
        datum = struct.pack("<HHI", 0x3000, 0xDD00, len(status)) + status
        for payload in (reply, datum):
            conn.sendall(struct.pack("<I", len(payload)) + payload)
        self.conn = conn


def write_settings(config_home, link_port):
    """The settings naming the plugin's link port; the web addresses point at a closed loopback port,
    so that the program's web requests never leave this machine."""
    settings_dir = os.path.join(config_home, "ReradErovod")
    os.makedirs(settings_dir, exist_ok=True)
    web = "https://127.0.0.1:9"
    with open(os.path.join(settings_dir, "ZARN Pilot Client.conf"), "w") as f:
        f.write("[trevak]\naddress=127.0.0.1\nport=%d\n[web]\napi_url=%s\nstatus_url=%s/status\n"
                "flight_plan_url=%s/file\n" % (link_port, web, web, web))
    return settings_dir


def run_headless(binary, base_env, work, config_home):
    plugin = PluginStandIn()
    settings_dir = write_settings(config_home, plugin.port)
    # The settings lock an instance killed while saving leaves empty: the save before dialling must not
    # wait for it to grow stale (30 s).
    open(os.path.join(settings_dir, "ZARN Pilot Client.conf.lock"), "w").close()
    env = dict(base_env, QT_QPA_PLATFORM="offscreen", YARVIK_INSTANCE_KEY=base_env["YARVIK_INSTANCE_KEY"] + "-h")
    program = Program(binary, env, work, ["--connect"])
    try:
        # The program dials once its window is loaded, which takes long on a busy machine: the
        # connection waits in the listener's backlog, and the deadline to accept starts from the dial.
        program.wait_line("Connect to 127.0.0.1")
        plugin.serve()
        program.wait_line("Vembrel / UI connection state: ESTABLISHED")
        wait_for(lambda: plugin.first_payload is not None, what="the authentication frame")
        message, key_length = struct.unpack("<HI", plugin.first_payload[:6])
        check(message == 0x1000 and key_length == 4 and len(plugin.first_payload) == 10,
              "headless yarvik authenticates to the plugin at the host and port of its settings")
        check(not any(plugin.first_payload[6:].decode() in line for line in program.lines),
              "the link key is not logged")
    finally:
        try:
            code = program.stop()
        finally:
            program.end()
    check(code == 0, "the headless program stops cleanly")


def run_against_peer(binary, peer_binary, base_env, work, config_home):
    """The headless program against the UI link test peer playing the plugin."""
    port_file = os.path.join(work, "peer.port")
    peer = child_processes.Child(
        [peer_binary, "--listen", "--port", "0", "--port-file", port_file, "--once", "--timeout", "60",
         "--send", "DATUM DATUM_NETWORK_CALLSIGN AFR123",
         "--send", "SV_ACTIVE_FREQ_TEXT_MESSAGE \"AFR123, contact Langen Radar\" EDDF_TWR"],
        DEADLINE, output="stdout", stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
    program = None
    try:
        port = int(wait_for(lambda: os.path.isfile(port_file) and open(port_file).read().strip(),
                            what="the peer's port"))
        write_settings(config_home, port)
        env = dict(base_env, QT_QPA_PLATFORM="offscreen", YARVIK_INSTANCE_KEY=base_env["YARVIK_INSTANCE_KEY"] + "-p")
        program = Program(binary, env, work, ["--connect"])
        program.wait_line("Vembrel / UI connection state: ESTABLISHED")
        program.wait_line("Recv Active Freq Message: AFR123, contact Langen Radar")
        # The peer's output reaches this test on a thread of its own, after the program may have logged.
        peer.wait_line("CL_AUTHENTICATION <key-ok>")
        print("ok: the test peer accepts the program's key")
    finally:
        if program:
            try:
                code = program.stop()
            finally:
                program.end()
            check(code == 0, "the program stops cleanly after talking to the peer")
        peer.proc.stdin.close()
        try:
            peer.wait()
        finally:
            peer.end()


def own_folder_copy(binary, folder):
    """The program in a folder of its own, where its logs go (beside the executable)."""
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "yarvik")
    try:
        os.link(binary, copy)
    except OSError:
        shutil.copy2(binary, copy)
    return copy


def make_old_logs(folder, count):
    for i in range(count):
        path = os.path.join(folder, "zarn_yarvik_2020010%d_0000%02d.log" % (i % 9 + 1, i))
        open(path, "w").close()
        os.utime(path, (1_600_000_000 + i, 1_600_000_000 + i))


def log_files(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("zarn_yarvik") and name.endswith(".log"))


def run_log_rotation(binary, base_env, work):
    folder = os.path.join(work, "bin")
    copy = own_folder_copy(binary, folder)
    make_old_logs(folder, 15)
    env = dict(base_env, QT_QPA_PLATFORM="offscreen", YARVIK_INSTANCE_KEY=base_env["YARVIK_INSTANCE_KEY"] + "-l")
    program = Program(copy, env, work)
    try:
        program.wait_line(STARTING)
    finally:
        try:
            program.stop()
        finally:
            program.end()
    logs = log_files(folder)
    check(len(logs) == 10, "at most 10 log files remain (found %d)" % len(logs))
    newest = max(logs, key=lambda name: os.path.getmtime(os.path.join(folder, name)))
    text = open(os.path.join(folder, newest)).read()
    check(STARTING in text, "the newest log is the one just written")


def run_refused_same_second(binary, base_env, work):
    """A second instance started in the same second as the running one (whose log file carries that second
    in its name) is refused without truncating that log or rotating the folder's logs."""
    folder = os.path.join(work, "same-second")
    copy = own_folder_copy(binary, folder)
    env = dict(base_env, QT_QPA_PLATFORM="offscreen", YARVIK_INSTANCE_KEY=base_env["YARVIK_INSTANCE_KEY"] + "-s")
    # Start at the beginning of a second, so that the second instance follows within it.
    # (Slept to, not polled for: a poll on a busy machine can miss a short window every time.)
    time.sleep(1.0 - time.time() % 1.0)
    first = Program(copy, env, work)
    second = None
    try:
        # Its log file exists once it holds the guard: the second instance follows at once.
        first_log = wait_for(lambda: log_files(folder), what="the first instance's log")[0]
        # Old logs make the rotation act: a refused instance that rotated would delete the oldest.
        make_old_logs(folder, 12)
        before = log_files(folder)
        second = Program(copy, env, work)
        same = time.strftime("%Y%m%d_%H%M%S", time.gmtime()) in first_log
        second.wait_line("Another Tarvelin instance is running")
        code = second.stop()
        print("note: the second instance started %s second as the first's log name" %
              ("in the same" if same else "after the"))
        after = log_files(folder)
        first.wait_line(STARTING)
        check(sorted(after) == sorted(before), "the refused instance neither created nor rotated log files")
        text = open(os.path.join(folder, first_log), "rb").read()
        check(text.count(STARTING.encode()) == 1 and b"\0" not in text,
              "the running instance's log is intact")
        check(code == 0 and not second.saw("Starting ZARN Yarvik"), "the refused instance started nothing")
        check(first.proc.poll() is None, "the first instance still runs")
    finally:
        for p in (second, first):
            if p:
                try:
                    p.stop()
                finally:
                    p.end()


def main():
    if not VERSION:
        sys.exit("TARVELIN_VERSION is not set: the test command hands in the project's version")
    if os.environ.get("YARVIK_TEST_OWN_BUS") != "1":
        # dbus-run-session ends its bus daemon when this script ends.
        os.environ["YARVIK_TEST_OWN_BUS"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    child_processes.die_with_parent()  # with dbus-run-session, which ctest ends on a time-out
    binary = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="yarvik-instances-")
    try:
        work = os.path.join(root, "work")
        config_home = os.path.join(root, "config")
        runtime = os.path.join(root, "runtime")
        for d in (work, config_home, runtime):
            os.makedirs(d, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(XDG_CONFIG_HOME=config_home, XDG_RUNTIME_DIR=runtime, HOME=root,
                   YARVIK_INSTANCE_KEY="tarvelin-test-%d" % os.getpid())
        write_settings(config_home, 1)
        run_instances(binary, env, work)
        run_headless(binary, env, work, config_home)
        if len(sys.argv) > 2 and os.path.isfile(sys.argv[2]):
            run_against_peer(binary, os.path.abspath(sys.argv[2]), env, work, config_home)
        run_log_rotation(binary, env, work)
        run_refused_same_second(binary, env, work)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("all process checks passed")


if __name__ == "__main__":
    main()
