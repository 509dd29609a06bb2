#!/usr/bin/env python3
"""The suite's clean-up ends what a test left behind and nothing else.

Usage: no_process_left_behind_test.py GUARD

In a tree of its own (a source folder with a shell script, a build folder with a program), three
pairs of a script and the program it runs, each like the run command and its servers:
- a test's leftover: carries the suite's mark and was handed over to init when its test ended;
- a demo started by hand from another shell: the same programs without the mark, also under init;
- a test of another ctest run still going: marked, below a ctest.
The guard must report and kill the leftover, and leave the demo and the running test alone.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import child_processes  # noqa: E402  (beside this script)
from child_processes import check, command_of, wait_for  # noqa: E402

MARK = "TARVELIN_SUITE_TREE"
DEADLINE = 30


def unmarked_environment():
    return {k: v for k, v in os.environ.items() if k != MARK}


def start_orphan(command, env):
    """Starts `command` through a shell that ends at once, so that it is handed over as a test's
    leftover is; returns its process id."""
    out = subprocess.run(["sh", "-c", '"$@" </dev/null >/dev/null 2>&1 & echo $!', "sh", *command], env=env,
                         stdout=subprocess.PIPE, text=True, check=True, timeout=DEADLINE).stdout
    return int(out.strip())


def pair(script_pid):
    """The script and the program it started, once it has started it."""
    children = wait_for(lambda: [c for c in child_processes.children_of(script_pid) if command_of(c)], DEADLINE,
                        "the script's program")
    return [script_pid, children[0]]


def running(pid):
    return command_of(pid) != ""  # a zombie has no command line


def run_guard(guard, source, build):
    result = subprocess.run([sys.executable, guard, source, build], env=unmarked_environment(),
                            stdout=subprocess.PIPE, text=True, timeout=DEADLINE)
    print(result.stdout, end="")
    return result


def main():
    guard = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="tarvelin_guard_")
    started = []
    try:
        source, build = os.path.join(root, "source"), os.path.join(root, "build")
        os.makedirs(source)
        os.makedirs(build)
        script = os.path.join(source, "run.sh")
        with open(script, "w") as f:
            f.write('"$1" 600 &\nwait\n')
        program = os.path.join(build, "server")
        shutil.copy(shutil.which("sleep"), program)
        # A ctest of its own: an unmarked shell named so, with a marked script below it.
        ctest_dir = os.path.join(root, "other")
        os.makedirs(ctest_dir)
        ctest = os.path.join(ctest_dir, "ctest")
        shutil.copy(shutil.which("sh"), ctest)

        marked = dict(unmarked_environment(), **{MARK: build})
        leftover = pair(start_orphan(["bash", script, program], marked))
        started += leftover
        demo = pair(start_orphan(["bash", script, program], unmarked_environment()))
        started += demo
        other_ctest = start_orphan([ctest, "-c", 'env %s="$1" bash "$2" "$3" & wait' % MARK, ctest, build, script,
                                    program], unmarked_environment())
        started.append(other_ctest)
        other_script = wait_for(lambda: child_processes.children_of(other_ctest), DEADLINE, "the other run's test")[0]
        other_test = pair(other_script)
        started += other_test

        result = run_guard(guard, source, build)
        check(result.returncode == 1, "the guard fails when a test left a process behind")
        for pid in leftover:
            check("  %d " % pid in result.stdout, "the leftover %d is reported" % pid)
        wait_for(lambda: not any(running(pid) for pid in leftover), DEADLINE, "the leftover to be killed")
        print("ok: the leftover is killed")
        for pid in demo:
            check(running(pid) and "  %d " % pid not in result.stdout, "the demo's %d runs on, not reported" % pid)
        for pid in other_test:
            check(running(pid) and "  %d " % pid not in result.stdout,
                  "the other ctest run's %d runs on, not reported" % pid)

        result = run_guard(guard, source, build)
        check(result.returncode == 0, "with the leftover gone, the guard passes beside the demo")
        return 0
    finally:
        for pid in started:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        # Handed over to init, they are reaped there; wait until they are gone before their folder goes.
        end = time.monotonic() + DEADLINE
        while any(running(pid) for pid in started) and time.monotonic() < end:
            time.sleep(0.05)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
