#!/usr/bin/env python3
"""The run command (scripts/run.sh) on the programs of a built tree: a taken UI link, network or voice port is
named and the run fails (a taken TeamSpeak 2 address too); the demo voice server is started on RUN_VOICE_PORT,
offered by the web API and trusted by the plugin; the demo TeamSpeak 2 server plays the tower's recording in its
channel on RUN_TS2_ADDRESS, which the demo network names as the tower's; yarvik gets the demo network's address and port and a single-instance key of the run's own; the
terminal shows the run's lines, the programs' output goes to their log files; without a display the run says
yarvik is offscreen and asks for no login. Ctrl-C (in the foreground and to a background job of a script),
SIGTERM, SIGHUP and the end of RUN_SECONDS stop every process the run started (the voice server too), the host
disables the plugin with its final observation first, and the last line names the cause. There is no sound
server: the run goes on. In remote mode the run's own UI link key is printed and reaches both
programs.

Usage: run_command_test.py <source root> <build dir>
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
                 ui_link_address=None, ts2_address=TS2_ADDRESS):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(RUN_BUILD_DIR=build, RUN_DIR=run_dir, RUN_UI_LINK_PORT=str(port), RUN_SECONDS=str(seconds),
                   RUN_NETWORK_PORT=str(network_port or free_port()), RUN_WEB_API_PORT="0",
                   RUN_VOICE_PORT=str(voice_port), RUN_TS2_ADDRESS=ts2_address,
                   HOME=run_dir, XDG_RUNTIME_DIR=run_dir)
        env.pop("YARVIK_INSTANCE_KEY", None)
        if ui_link_address:
            env.update(RUN_UI_LINK_ADDRESS=ui_link_address)
        self.run_dir = run_dir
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


def run_taken_ports(source, build, root):
    """A port the run needs that something else holds fails the run, naming the port and the setting that
    chooses another; nothing after it is started and nothing is left running."""
    cases = [
        # what, the held socket's kind, RunCommand's argument for it, the setting, the message, what must not start
        ("UI link", socket.SOCK_STREAM, "port", "RUN_UI_LINK_PORT", "port %d on 127.0.0.1 is taken",
         ["listens for user interfaces", "Starting the user-interface"]),
        ("demo network", socket.SOCK_STREAM, "network_port", "RUN_NETWORK_PORT", "is port %d taken",
         ["Starting the plugin"]),
        ("demo voice", socket.SOCK_DGRAM, "voice_port", "RUN_VOICE_PORT", "UDP port %d taken",
         ["Starting the local demo web API"]),
    ]
    cases.append(("demo TeamSpeak 2", socket.SOCK_DGRAM, "ts2_address", "RUN_TS2_ADDRESS",
                  "UDP port %d on " + TS2_TAKEN_ADDRESS + " is taken", ["Starting the local demo web API"]))
    for what, kind, argument, setting, message, not_started in cases:
        holder = socket.socket(socket.AF_INET, kind)
        if argument == "ts2_address":
            holder.bind((TS2_TAKEN_ADDRESS, 8767))
        else:
            holder.bind(("127.0.0.1", 0))
        if kind == socket.SOCK_STREAM:
            holder.listen(1)
        port = holder.getsockname()[1]
        ports = dict(port=free_port())
        ports[argument] = TS2_TAKEN_ADDRESS if argument == "ts2_address" else port
        run = RunCommand(source, build, os.path.join(root, "taken-" + setting.lower()), seconds=60, **ports)
        try:
            code = run.wait()
            output = "\n".join(run.lines)
            check(code != 0 and message % port in output and setting in output,
                  "a taken %s port fails the run and names the port and %s (status %d)" % (what, setting, code))
            check(not any(run.saw(text) for text in not_started), "nothing more is started")
            # The port is filled in for the pilot: nothing asks to enter it.
            check(not run.saw("enter that port"), "the message asks the pilot to enter nothing")
            if setting == "RUN_UI_LINK_PORT":
                check(any('"type":"plugin_enabled"' in l and '"result":0' in l for l in run.observations()),
                      "the plugin itself refused to enable")
            left = run.left_running()
            check(not left, "nothing is left running (left: %s)" % left)
        finally:
            run.kill_everything()
            holder.close()


def run_ctrl_c(source, build, root):
    run = RunCommand(source, build, os.path.join(root, "ctrl-c"), free_port(), 600)
    try:
        run.wait_log_line("logs/yarvik.out", "Vembrel / UI connection state: ESTABLISHED")
        environment = wait_for(run.ui_environment, what="yarvik's environment")
        check(environment.get("YARVIK_INSTANCE_KEY", "").startswith("tarvelin-run-"),
              "yarvik has a single-instance key of the run's own (%s)" % environment.get("YARVIK_INSTANCE_KEY"))
        check(not any("Vembrel / UI connection state" in line or "[DBG]" in line for line in run.lines) and
              "Vembrel / UI connection state" in open(os.path.join(run.run_dir, "logs", "yarvik.out"),
                                                      errors="replace").read(),
              "the programs' output goes to their log files, not to the terminal")
        os.killpg(run.proc.pid, signal.SIGINT)  # what Ctrl-C in a terminal does
        code = run.wait()
        check(code == 130, "Ctrl-C ends the run with status 130 (got %d)" % code)
        check(run.saw("run: Stopped by Ctrl-C (SIGINT): stopping everything the run started."),
              "the end names the cause (%r)" % run.lines[-1:])
        check(any('"type":"host_end"' in l and '"signal":"SIGINT"' in l for l in run.observations()),
              "the host ended because of the signal")
        check_clean_end(run, "Ctrl-C")
    finally:
        run.kill_everything()


def run_stopped_by_signals(source, build, root):
    """A background job of a script gets Ctrl-C with SIGINT ignored from its start; SIGTERM and SIGHUP
    come to the run command's process alone."""
    cases = [("background job, Ctrl-C", True, signal.SIGINT, True, 130, "Ctrl-C (SIGINT)"),
             ("SIGTERM", False, signal.SIGTERM, False, 143, "SIGTERM"),
             ("SIGHUP", False, signal.SIGHUP, False, 129, "SIGHUP")]
    for what, background, sig, to_group, status, cause in cases:
        run = RunCommand(source, build, os.path.join(root, "signal-%d" % sig), free_port(), 600, background=background)
        try:
            run.wait_log_line("logs/yarvik.out", "Vembrel / UI connection state: ESTABLISHED")
            if to_group:
                os.killpg(run.proc.pid, sig)
            else:
                os.kill(run.proc.pid, sig)
            code = run.wait()
            check(code == status and run.saw("run: Stopped by %s: stopping everything the run started." % cause),
                  what + ": the run ends with status %d and names the cause (got %d, %r)" % (status, code, run.lines[-1:]))
            check_clean_end(run, what)
        finally:
            run.kill_everything()


def run_time_up(source, build, root):
    voice_port = free_port(socket.SOCK_DGRAM)
    run = RunCommand(source, build, os.path.join(root, "time-up"), free_port(), 3, voice_port=voice_port)
    try:
        run.wait_line("Voice is up: the demo voice server listens on 127.0.0.1:%d (UDP)" % voice_port)
        run.wait_line("Starting the user-interface program")
        check(run.saw("No sound server answers") or run.saw("sound goes to your sound server"),
              "the run says where the plugin's sound goes")
        check(any("web_api.py" in cmd and "--voice-server 127.0.0.1:%d" % voice_port in cmd
                  for cmd in run.started.values()),
              "the demo web API offers the demo voice server")
        check(run.saw("The tower EDDM_TWR speaks in its voice channel on %s" % TS2_ADDRESS) and
              any("network_server" in cmd and "--ts2-server " + TS2_ADDRESS in cmd for cmd in run.started.values()),
              "the demo network names the run's TeamSpeak 2 server as the tower's")
        key = [l for l in open(os.path.join(run.run_dir, "voice", "out.log")) if l.startswith("voice server on")]
        settings = os.path.join(run.run_dir, "voice", "ZARN_Pilot_Client.conf")
        check(len(key) == 1 and "VOICESERVERKEY=" + key[0].split("signature key ")[1].strip() in open(settings).read()
              and any("standin_host" in cmd and settings + "=ZARN_Pilot_Client.conf" in cmd
                      for cmd in run.started.values()),
              "the plugin's settings, installed in the simulator folder, trust the demo voice server's key")
        run.wait_line("demo account: VID 1000042, password demo-pilot")
        check(run.saw("No display: the user-interface program runs offscreen, unseen. To see it") and
              run.saw("DISPLAY=:0") and not any("Log in" in line for line in run.lines),
              "without a display the run says yarvik is offscreen and how to see it, and asks for no login")
        settings = open(os.path.join(run.run_dir, "config", "ReradErovod", "ZARN Pilot Client.conf")).read()
        check("user_id=1000042" in settings and "api_url=https://127.0.0.1:" in settings and
              os.path.join(run.run_dir, "web-api", "certs", "ca.pem") in settings,
              "yarvik's settings of the run: the demo VID, the demo web API and its CA")
        check("server_address=127.0.0.1" in settings and "server_port=%d" % run.network_port in settings,
              "the network connect popup is filled in with the demo network's address and port")
        code = run.wait()
        check(code == 0 and run.saw("run: The run's time is up (RUN_SECONDS=3): stopping everything the run started."),
              "the run ends by itself after RUN_SECONDS and says so (%d, %r)" % (code, run.lines[-3:]))
        check_clean_end(run, "RUN_SECONDS")
    finally:
        run.kill_everything()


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


def run_remote_mode(source, build, root):
    """RUN_UI_LINK_ADDRESS=0.0.0.0: a key of the run's own, printed, in both programs' settings; yarvik
    connects with it, and so does an interface that dials another address of the machine (127.0.0.2 stands
    for one), while the built-in key is refused."""
    port = free_port()
    run = RunCommand(source, build, os.path.join(root, "remote"), port, 600, ui_link_address="0.0.0.0")
    try:
        run.wait_log_line("logs/yarvik.out", "Vembrel / UI connection state: ESTABLISHED")
        printed = [l for l in run.lines if "Remote mode:" in l]
        key = printed[0].split("UI link key ")[1].split()[0] if printed else ""
        check(len(key) >= 16, "the run prints a key of its own for remote interfaces (%r)" % key)
        plugin_settings = open(os.path.join(run.run_dir, "voice", "ZARN_Pilot_Client.conf")).read()
        check("UILinkKey=" + key in plugin_settings, "the plugin's settings hold the printed key")
        check(run.saw("listens for user interfaces on 0.0.0.0"), "the plugin listens beyond loopback")
        check(try_key(port, key) and not try_key(port, "kW9m"),
              "the printed key opens the link from another address; the built-in key does not")
        os.killpg(run.proc.pid, signal.SIGINT)
        check(run.wait() == 130, "the remote run ends on Ctrl-C")
    finally:
        run.kill_everything()


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    child_processes.become_subreaper()  # what the run orphans stays below this test
    root = tempfile.mkdtemp(prefix="run-command-")
    try:
        run_taken_ports(source, build, root)
        run_time_up(source, build, root)
        run_ctrl_c(source, build, root)
        run_stopped_by_signals(source, build, root)
        run_remote_mode(source, build, root)
    except BaseException:
        # The runs' folders go with the test: keep what a host that failed said.
        for err in sorted(glob.glob(os.path.join(root, "*", "host.err"))):
            print("--- %s:\n%s" % (err, child_processes.failure_output(err)), file=sys.stderr)
        raise
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("all run command checks passed")


if __name__ == "__main__":
    main()
