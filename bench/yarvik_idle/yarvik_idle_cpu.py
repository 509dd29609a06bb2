#!/usr/bin/env python3
"""yarvik's CPU while idle, as the pilot sees it: the program as a process on its own Xvfb with Qt
Quick's default renderer, first at the login screen (no plugin, no stored login), then at the main
screen (connected to the plugin in the headless host and logged in to the test web API), nothing
changing. After a settling period the process's CPU time is read over a window, in total and by
thread name. Prints percent of one core for each screen.

Usage: yarvik_idle_cpu.py <yarvik> <standin_host> <libvembrel_xpl_400.so> <web_api.py>
                          [--settle S] [--window S]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The tests' module for starting and ending programs, from the source tree.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "suite"))
import child_processes  # noqa: E402
from child_processes import accepts, free_port, stop, wait_for  # noqa: E402

CLIENT_ID = "0b5e3c7a-9d21-4f68-b3a4-7c1e2d9f8a60"
CLIENT_SECRET = "T3stS3cretOfThirtyTwoCharsAbCdEf"
PASSWORD = "idle-pass"
VID = "1234567"
TICKS = os.sysconf("SC_CLK_TCK")
DEADLINE = 60


def cpu_by_thread(pid):
    """CPU seconds per thread name (threads of one name added up)."""
    result = {}
    tasks = "/proc/%d/task" % pid
    for tid in os.listdir(tasks):
        try:
            with open(os.path.join(tasks, tid, "stat")) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        result[name] = result.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / TICKS
    return result


def process_cpu(pid):
    """CPU seconds of the whole process, threads that ended included."""
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def measure(pid, settle, window, what):
    time.sleep(settle)
    before, total_before = cpu_by_thread(pid), process_cpu(pid)
    start = time.monotonic()
    time.sleep(window)
    after, total_after = cpu_by_thread(pid), process_cpu(pid)
    elapsed = time.monotonic() - start
    total = total_after - total_before
    print("yarvik idle, %s: %.2f %% of a core over %.0f s" % (what, 100 * total / elapsed, elapsed))
    threads = sorted(((seconds - before.get(name, 0.0), name) for name, seconds in after.items()), reverse=True)
    for seconds, name in threads:
        if seconds > 0:
            print("  %-16s %6.2f %%" % (name, 100 * seconds / elapsed))
    sys.stdout.flush()


def start_yarvik(yarvik, root, display, settings, arguments):
    config = os.path.join(root, "config")
    os.makedirs(os.path.join(config, "ReradErovod"), exist_ok=True)
    with open(os.path.join(config, "ReradErovod", "ZARN Pilot Client.conf"), "w") as f:
        f.write(settings)
    runtime = os.path.join(root, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    work = os.path.join(root, "work")
    os.makedirs(work, exist_ok=True)
    # No session bus: the program works without one and starts none.
    env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM")}
    env.update(DISPLAY=display, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, HOME=root,
               YARVIK_INSTANCE_KEY="tarvelin-idle-%d" % os.getpid())
    return child_processes.start([yarvik] + arguments, env=env, cwd=work, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("yarvik")
    parser.add_argument("host")
    parser.add_argument("plugin")
    parser.add_argument("web_api")
    parser.add_argument("--settle", type=float, default=15)
    parser.add_argument("--window", type=float, default=30)
    args = parser.parse_args()
    args.yarvik, args.host, args.plugin, args.web_api = (
        os.path.abspath(p) for p in (args.yarvik, args.host, args.plugin, args.web_api))
    root = tempfile.mkdtemp(prefix="yarvik-idle-")
    processes = []
    try:
        xvfb, display = child_processes.start_xvfb()
        processes.append(xvfb)

        # The login screen: nothing to connect to, nothing stored.
        ui = start_yarvik(args.yarvik, os.path.join(root, "login"), display, "", [])
        processes.append(ui)
        measure(ui.pid, args.settle, args.window, "login screen")
        stop(ui)

        # The main screen: the test web API, the plugin in the headless host (no flight), and yarvik
        # connecting at start with a stored VID and password.
        with open(os.path.join(os.path.dirname(args.web_api), "fixture.json")) as f:
            fixture = json.load(f)
        fixture["accounts"][0]["password"] = PASSWORD
        fixture_path = os.path.join(root, "fixture.json")
        with open(fixture_path, "w") as f:
            json.dump(fixture, f)
        log_path = os.path.join(root, "requests.jsonl")
        certs = os.path.join(root, "certs")
        api = child_processes.start([sys.executable, args.web_api, "--certs", certs, "--fixture", fixture_path,
                                     "--log", log_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        processes.append(api)
        ready = api.stdout.readline().split()
        if len(ready) != 3 or ready[0] != "ready":
            raise RuntimeError("the test web API did not start")
        ui_port = free_port()
        env = dict(os.environ, TARVELIN_XPL_UILINK_PORT=str(ui_port), DISPLAY=display)
        sim = child_processes.start([args.host, "--plugin", args.plugin, "--sim-dir", os.path.join(root, "sim"),
                                     "--run-time", str(int(args.settle + args.window + 120))],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(sim)
        wait_for(lambda: accepts(ui_port), DEADLINE, "the plugin's UI link")
        settings = ("[trevak]\naddress=127.0.0.1\nport=%d\n\n[network]\nuser_id=%s\npassword=%s\n\n"
                    "[web]\napi_url=https://127.0.0.1:%d\nca_file=%s\nclient_id=%s\nclient_secret=%s\n"
                    % (ui_port, VID, PASSWORD, int(ready[1]), os.path.join(certs, "ca.pem"), CLIENT_ID,
                       CLIENT_SECRET))
        ui = start_yarvik(args.yarvik, os.path.join(root, "main"), display, settings, ["--connect"])
        processes.append(ui)

        def logged_in():
            if not os.path.isfile(log_path):
                return False
            with open(log_path) as f:
                return any(json.loads(line)["path"] == "/v2/users/me/permissions/all" for line in f if line.strip())

        wait_for(logged_in, DEADLINE, "the login to the test web API")
        measure(ui.pid, args.settle, args.window, "main screen")
    finally:
        for process in reversed(processes):
            stop(process)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
