#!/usr/bin/env python3
"""yarvik's CPU while idle, as the pilot sees it: the program as a process on its own Xvfb with Qt
Quick's default renderer, at the login screen (no plugin, no stored login), at the main screen
(connected to the plugin in the headless host and logged in to the test web API), nothing
changing, and at the main screen with its focused message field blinking (a Shift key press every
few seconds keeps the blink going). Beside each, the floor: a Qt Quick window of yarvik's size and
style (with a focused blinking field for the blink), and, with --before, the yarvik of another
build, measured in turns in the same run. After a settling period each process's CPU time is read
over a window, in total and by thread name. Prints percent of one core and, per thread, how often
it ran a second (on this kind of VM a wake-up costs more than the work of an idle tick).

Usage: yarvik_idle_cpu.py <yarvik> <standin_host> <libvembrel_xpl_400.so> <web_api.py>
                          [--floor bench_quick_floor] [--before OTHER_YARVIK]
                          [--before-plugin OTHER_libvembrel_xpl_400.so] [--rounds N]
                          [--settle S] [--window S] [--screens login,main,blink]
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
DEADLINE = 60
KEY_EVERY = 4  # seconds; the blink stops 10 s after the last input


def cpu_by_thread(pid):
    """CPU seconds and times run (wake-ups) per thread id, with the thread's name. The scheduler's
    own count of nanoseconds on a CPU, not the 10 ms clock ticks of /proc's stat: a window of a
    few seconds at under 1 % of a core is only some ticks long, too coarse to tell two programs apart."""
    tasks = "/proc/%d/task" % pid
    threads = {}
    for tid in os.listdir(tasks):
        try:
            with open(os.path.join(tasks, tid, "comm")) as f:
                name = f.read().rstrip("\n")
            with open(os.path.join(tasks, tid, "schedstat")) as f:
                fields = f.read().split()
            threads[int(tid)] = (name, int(fields[0]) / 1e9, int(fields[2]))
        except (OSError, IndexError, ValueError):
            continue
    return threads


def named(deltas):
    """Per-thread figures by name, threads that share a name told apart by their order of start
    (\"yarvik#2\")."""
    result = {}
    seen = {}
    for tid in sorted(deltas):
        name, figures = deltas[tid]
        seen[name] = seen.get(name, 0) + 1
        result[name if seen[name] == 1 else "%s#%d" % (name, seen[name])] = figures
    return result


def measure(pid, settle, window, during=None):
    """Percent of a core over the window, and by thread name. `during` runs now and then meanwhile.
    Thread by thread: a thread started in the window counts from nothing, one that ended in it
    counts nothing (an idle program starts and ends none)."""
    time.sleep(settle)
    before = cpu_by_thread(pid)
    start = time.monotonic()
    while time.monotonic() - start < window:
        if during:
            during()
        time.sleep(min(KEY_EVERY, max(0.0, window - (time.monotonic() - start))))
    after = cpu_by_thread(pid)
    elapsed = time.monotonic() - start
    deltas = {}
    for tid, (name, seconds, runs) in after.items():
        _, seconds_before, runs_before = before.get(tid, (name, 0.0, 0))
        deltas[tid] = (name, (100 * (seconds - seconds_before) / elapsed, (runs - runs_before) / elapsed))
    return sum(figures[0] for _, figures in deltas.values()), named(deltas)


def report(what, readings, order):
    """One line per program: median (range) over the rounds, times the floor, busiest threads."""
    print("%s (%% of a core):" % what)
    floor = median([r[0] for r in readings.get("floor", [])]) if readings.get("floor") else None
    for name in order:
        values = readings.get(name, [])
        if not values:
            continue
        totals = [r[0] for r in values]
        line = "  %-11s median %5.2f (%.2f-%.2f)" % (name, median(totals), min(totals), max(totals))
        if floor and name != "floor":
            line += "  = %.1fx the floor" % (median(totals) / floor)
        print(line)
        names = set().union(*(r[1].keys() for r in values))
        busiest = sorted(((median([r[1].get(n, (0.0, 0.0))[0] for r in values]),
                           median([r[1].get(n, (0.0, 0.0))[1] for r in values]), n) for n in names), reverse=True)
        for percent, wakeups, thread in busiest[:6]:
            if percent >= 0.05 or wakeups >= 1:
                print("      %-18s %6.2f %%  %6.1f wake-ups/s" % (thread, percent, wakeups))
    sys.stdout.flush()


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def press_a_key(display):
    """A Shift press: the text field keeps blinking, nothing else changes."""
    subprocess.run(["xdotool", "key", "shift"], env=dict(os.environ, DISPLAY=display), check=False)


def focus_window_of(pid, display):
    """Gives the program's window the keyboard, as a pilot's click would: without a window manager
    no window is made active on its own, and a text field's caret is not shown in an inactive one."""
    env = dict(os.environ, DISPLAY=display)
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)], env=env,
                           stdout=subprocess.PIPE, text=True, timeout=DEADLINE, check=False).stdout.split()
    if not found:
        raise RuntimeError("no window of process %d" % pid)
    subprocess.run(["xdotool", "windowfocus", found[0]], env=env, timeout=DEADLINE, check=False)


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
    parser.add_argument("--floor")
    parser.add_argument("--before", help="the yarvik of another build, measured in turns with this one")
    parser.add_argument("--before-plugin", help="the plugin the --before yarvik talks to (default: this build's)")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--settle", type=float, default=15)
    parser.add_argument("--window", type=float, default=30)
    parser.add_argument("--screens", default="login,main,blink", help="which of login, main, blink to measure")
    args = parser.parse_args()
    screens = set(args.screens.split(","))
    args.yarvik, args.host, args.plugin, args.web_api = (
        os.path.abspath(p) for p in (args.yarvik, args.host, args.plugin, args.web_api))
    programs = [("before", os.path.abspath(args.before))] if args.before else []
    programs.append(("this build", args.yarvik))
    order = ["floor"] + [name for name, _ in programs]
    root = tempfile.mkdtemp(prefix="yarvik-idle-")
    processes = []
    readings = {"login": {}, "main": {}, "blink": {}}
    try:
        xvfb, display = child_processes.start_xvfb()
        processes.append(xvfb)
        # The pointer rests over the windows (at the display's corner), so key presses reach them.
        subprocess.run(["xdotool", "mousemove", "300", "380"], env=dict(os.environ, DISPLAY=display), check=False)

        def floor_run(screen, field):
            if not args.floor:
                return
            env = dict(os.environ, DISPLAY=display)
            env.pop("QT_QPA_PLATFORM", None)
            floor = child_processes.start([args.floor] + (["--field"] if field else []), env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                readings[screen].setdefault("floor", []).append(
                    measure(floor.pid, args.settle, args.window, (lambda: press_a_key(display)) if field else None))
            finally:
                stop(floor)

        # The main screen: the test web API and the plugin in the headless host (no flight), to
        # which each yarvik connects at start with a stored VID and password.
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
        per_round = 3 * (len(programs) + 1) * (args.settle + args.window) + 60 * len(programs)
        # One host per plugin: with --before-plugin the other build's yarvik talks to its own plugin.
        settings_of = {}
        hosts = {}
        for name, _ in programs:
            plugin = args.before_plugin if name == "before" and args.before_plugin else args.plugin
            if plugin not in hosts:
                ui_port = free_port()
                env = dict(os.environ, TARVELIN_XPL_UILINK_PORT=str(ui_port), DISPLAY=display)
                sim = child_processes.start(
                    [args.host, "--plugin", plugin, "--sim-dir", os.path.join(root, "sim-%d" % len(hosts)),
                     "--run-time", str(int(args.rounds * per_round + 300))],
                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                processes.append(sim)
                wait_for(lambda: accepts(ui_port), DEADLINE, "the plugin's UI link")
                hosts[plugin] = ui_port
            settings_of[name] = (
                "[trevak]\naddress=127.0.0.1\nport=%d\n\n[network]\nuser_id=%s\npassword=%s\n\n"
                "[web]\napi_url=https://127.0.0.1:%d\nca_file=%s\nclient_id=%s\nclient_secret=%s\n"
                % (hosts[plugin], VID, PASSWORD, int(ready[1]), os.path.join(certs, "ca.pem"), CLIENT_ID,
                   CLIENT_SECRET))

        def logins():
            if not os.path.isfile(log_path):
                return 0
            with open(log_path) as f:
                return sum(1 for line in f if line.strip() and
                           json.loads(line)["path"] == "/v2/users/me/permissions/all")

        for round_number in range(args.rounds):
            if "login" in screens:
                floor_run("login", False)
            for name, program in programs if "login" in screens else []:
                # The login screen: nothing to connect to, nothing stored.
                ui = start_yarvik(program, os.path.join(root, "login-%d-%s" % (round_number, name)), display, "", [])
                try:
                    readings["login"].setdefault(name, []).append(measure(ui.pid, args.settle, args.window))
                finally:
                    stop(ui)
            if "main" in screens:
                floor_run("main", False)
            if "blink" in screens:
                floor_run("blink", True)
            for name, program in programs if screens & {"main", "blink"} else []:
                before = logins()
                ui = start_yarvik(program, os.path.join(root, "main-%d-%s" % (round_number, name)), display,
                                  settings_of[name], ["--connect"])
                try:
                    wait_for(lambda: logins() > before, DEADLINE, "the login to the test web API")
                    focus_window_of(ui.pid, display)
                    if "main" in screens:
                        readings["main"].setdefault(name, []).append(measure(ui.pid, args.settle, args.window))
                    # The message field has the focus on the main screen: a key press makes it blink.
                    if "blink" in screens:
                        readings["blink"].setdefault(name, []).append(
                            measure(ui.pid, 1 if "main" in screens else args.settle, args.window,
                                    lambda: press_a_key(display)))
                finally:
                    stop(ui)
        for screen, what in (("login", "yarvik idle, login screen"), ("main", "yarvik idle, main screen"),
                             ("blink", "main screen, message field blinking")):
            if screen in screens:
                report(what, readings[screen], order)
    finally:
        for process in reversed(processes):
            stop(process)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
