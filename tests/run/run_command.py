"""What the run command's scenario tests share: scripts/run.sh started on the programs of a built tree as a
terminal starts it (a process group of its own), its lines collected and every process it starts recorded,
the checks that a stopped run left nothing running, and `main`, which runs one scenario by name.

Each scenario runs in a process of its own (one ctest test each), so scenarios run side by side: every run
gets its own folder (and with it its own HOME, runtime folder, session bus and single-instance key), its
own ports below the ephemeral range and TeamSpeak 2 addresses of its process's own.
"""
import glob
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
from child_processes import check, command_of, descendants, free_port, process_loopback  # noqa: E402

DEADLINE = 90.0
# TeamSpeak 2 listens on its fixed port: addresses of this test's own.
TS2_ADDRESS = process_loopback(62)
TS2_TAKEN_ADDRESS = process_loopback(63)


def wait_for(predicate, timeout=DEADLINE, what="condition"):
    return child_processes.wait_for(predicate, timeout, what)


def running(pid):
    """Alive and not a zombie (a dead child waiting to be reaped has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class RunCommand:
    """scripts/run.sh in a process group of its own (as a terminal runs it), its output collected and every
    process it starts recorded while it runs."""

    def __init__(self, source, build, run_dir, port, seconds, network_port=None, voice_port=0, background=False,
                 ui_link_address=None, ts2_address=TS2_ADDRESS, environment=None):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(RUN_BUILD_DIR=build, RUN_DIR=run_dir, RUN_UI_LINK_PORT=str(port), RUN_SECONDS=str(seconds),
                   RUN_NETWORK_PORT=str(network_port or free_port()), RUN_WEB_API_PORT="0",
                   RUN_VOICE_PORT=str(voice_port), RUN_TS2_ADDRESS=ts2_address,
                   HOME=run_dir, XDG_RUNTIME_DIR=run_dir)
        env.pop("YARVIK_INSTANCE_KEY", None)
        # A sanitizer build's programs check for leaks as they exit: for yarvik that alone takes seconds,
        # and over the 20 s the run gives a program to end on two busy cores, so the run killed it. Nothing
        # here reads that check's report (the programs' own tests do); the run's stop is what is tested.
        env["ASAN_OPTIONS"] = ":".join(o for o in (env.get("ASAN_OPTIONS"), "detect_leaks=0") if o)
        if ui_link_address:
            env.update(RUN_UI_LINK_ADDRESS=ui_link_address)
        # A caller's own settings (a display to show yarvik on, say) come last.
        env.update(environment or {})
        self.run_dir = run_dir
        self.port = port
        self.network_port = int(env["RUN_NETWORK_PORT"])
        command = ["bash", os.path.join(source, "scripts", "run.sh")]
        if background:
            # A background job of a script without job control, which outlives Ctrl-C to report the job's status.
            command = ["bash", "-c", 'trap : INT; bash "$0" & job=$!; wait $job; wait $job', command[1]]
        self.lines = []
        self.started = {}
        # Should the test die, SIGTERM makes the run stop everything it started, as it does for a terminal.
        self.proc = child_processes.start(command, signal.SIGTERM, env=env, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, text=True, errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.watcher = threading.Thread(target=self._watch, daemon=True)
        self.watcher.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))

    def _watch(self):
        while self.proc.poll() is None:
            for pid in descendants(self.proc.pid):
                # The latest command line: a child is first seen between fork and exec.
                command = command_of(pid)
                if running(pid) and (command or pid not in self.started):
                    self.started[pid] = command
            time.sleep(0.05)

    def saw(self, text):
        return any(text in line for line in self.lines)

    def wait_line(self, text):
        try:
            wait_for(lambda: self.saw(text), what=repr(text))
        except AssertionError:
            print("\n".join(self.lines[-30:]), file=sys.stderr)
            raise

    def wait_log_line(self, name, text):
        path = os.path.join(self.run_dir, name)

        def found():
            return os.path.isfile(path) and text in open(path, errors="replace").read()

        try:
            # A run that has ended writes nothing more: no need to wait out the deadline.
            wait_for(lambda: found() or self.proc.poll() is not None, what="%r in %s" % (text, name))
            if not found():
                raise AssertionError("the run ended (status %s) before %r came in %s" % (self.proc.poll(), text, name))
        except AssertionError:
            # What the run and the programs said is gone with the run's folder: show it.
            print("\n".join(self.lines[-30:]), file=sys.stderr)
            for log in (name, "host.out"):
                log_path = os.path.join(self.run_dir, log)
                if os.path.isfile(log_path):
                    print("--- %s:\n%s" % (log, open(log_path, errors="replace").read()[-4000:]), file=sys.stderr)
            raise

    def ui_environment(self):
        """The user interface's environment, read while it runs."""
        for pid, command in list(self.started.items()):
            if command.split(" ")[0].endswith("/yarvik"):
                try:
                    with open("/proc/%d/environ" % pid, "rb") as f:
                        return dict(e.decode(errors="replace").split("=", 1) for e in f.read().split(b"\0") if b"=" in e)
                except OSError:
                    pass
        return None

    def wait(self):
        try:
            code = self.proc.wait(DEADLINE)
        finally:
            self.watcher.join(5)
            self.reader.join(5)
        return code

    def left_running(self):
        return {pid: cmd for pid, cmd in self.started.items() if running(pid)}

    def observations(self):
        path = os.path.join(self.run_dir, "observations.jsonl")
        return open(path).read().splitlines() if os.path.isfile(path) else []

    def kill_everything(self):
        """Never leaves a process behind, whatever the test saw."""
        child_processes.end_group(self.proc)
        for pid in self.left_running():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def types_in_order(lines, types):
    found = []
    for line in lines:
        for t in types:
            if '"type":"%s"' % t in line and (t != "snapshot" or '"reason":"final"' in line):
                found.append(t)
    return found


def check_clean_end(run, what):
    left = run.left_running()
    check(not left, what + ": every process the run started has ended (left: %s)" % left)
    check(any("network_server" in cmd and "--world" in cmd for cmd in run.started.values()) and
          any("web_api.py" in cmd for cmd in run.started.values()),
          what + ": the demo network server and web API ran")
    check(any(cmd.split(" ")[0].endswith("/voice_server") for cmd in run.started.values()),
          what + ": the demo voice server ran")
    check(any("ts2_server" in cmd and "--bind " + TS2_ADDRESS in cmd and "tower-transmission.wav" in cmd and
              "--play-channel EDDM_TWR" in cmd for cmd in run.started.values()),
          what + ": the demo TeamSpeak 2 server ran, playing the tower's recording in its channel")
    check(any("dbus-daemon" in cmd for cmd in run.started.values()),
          what + ": the user interface ran on a session bus of the run's own")
    tail = types_in_order(run.observations(), ("snapshot", "plugin_disabled", "plugin_stopped", "host_end"))
    check(tail[-4:] == ["snapshot", "plugin_disabled", "plugin_stopped", "host_end"],
          what + ": the host took its final snapshot, then disabled and stopped the plugin (%s)" % tail[-4:])


def try_key(port, key, address="127.0.0.2"):
    """One CL_AUTHENTICATION to the plugin at the address; whether its answer accepts the key."""
    payload = struct.pack("<HI", 0x1000, len(key)) + key.encode()
    with socket.create_connection((address, port), timeout=10) as s:
        s.sendall(struct.pack("<I", len(payload)) + payload)
        answer = b""
        while len(answer) < 7:
            chunk = s.recv(7 - len(answer))
            if not chunk:
                return False
            answer += chunk
        return struct.unpack("<H", answer[4:6])[0] == 0x2000 and answer[6] == 1



def start_on_free_ports(source, build, run_dir, seconds, **options):
    """A run on loopback ports chosen free a moment before it starts. Another test can bind a chosen port in
    that moment, before the run's programs do: the run then says the port is taken and ends, as it should, and
    it is started again on other ports. A run that ends for any other reason is given back as it ended."""
    for attempt in range(3):
        folder = run_dir if attempt == 0 else "%s-again-%d" % (run_dir, attempt)
        run = RunCommand(source, build, folder, free_port(), seconds, **options)
        listens = "The plugin listens for user interfaces on "
        wait_for(lambda: run.saw(listens) or run.proc.poll() is not None, what="the plugin's listener")
        if run.saw(listens):
            return run
        run.wait()
        if not (run.saw("The plugin did not enable: port %d on " % run.port) or
                run.saw("is port %d taken?" % run.network_port)):
            return run
        print("a port chosen for the run was taken before the run bound it; starting it again on other ports",
              file=sys.stderr)
        run.kill_everything()
    return run


def main(scenarios):
    """Usage: <script> <scenario> <source root> <build dir>; runs that scenario in a folder of its own."""
    if len(sys.argv) != 4 or sys.argv[1] not in scenarios:
        sys.exit("usage: %s {%s} <source root> <build dir>" % (sys.argv[0], "|".join(scenarios)))
    name = sys.argv[1]
    source, build = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    child_processes.become_subreaper()  # what the run orphans stays below this test
    root = tempfile.mkdtemp(prefix="run-command-%s-" % name)
    try:
        scenarios[name](source, build, root)
    except BaseException:
        # The runs' folders go with the test: keep what a host that failed said.
        for err in sorted(glob.glob(os.path.join(root, "*", "host.err"))):
            print("--- %s:\n%s" % (err, child_processes.failure_output(err)), file=sys.stderr)
        raise
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("all run command checks of %s passed" % name)
