#!/usr/bin/env python3
"""The program as a process at start-up: the plugin in the headless simulator host, the test web
API, and yarvik started with --connect and a stored VID and password. The web API must see, in this
order, the application token, the version list, the pilot's password grant, then the profile and
the permissions; no token or password may reach the program's log.

Usage: startup_run_test.py <yarvik> <standin_host> <libvembrel_xpl_400.so> <web_api.py> <source dir>
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "suite"))
import child_processes  # noqa: E402
from child_processes import accepts, check, free_port  # noqa: E402

DEADLINE = float(os.environ.get("STARTUP_DEADLINE", "60"))
PASSWORD = "startup-pass"
VID = "1234567"
CLIENT_ID = "0b5e3c7a-9d21-4f68-b3a4-7c1e2d9f8a60"
CLIENT_SECRET = "T3stS3cretOfThirtyTwoCharsAbCdEf"


def wait_for(predicate, what, timeout=DEADLINE):
    return child_processes.wait_for(predicate, timeout, what)


def requests(log_path):
    if not os.path.isfile(log_path):
        return []
    with open(log_path) as f:
        return [json.loads(line) for line in f if line.strip()]


def summary(entry):
    grant = entry.get("form", {}).get("grant_type")
    return entry["path"] + (" " + grant if grant else "")


def main():
    yarvik, host, plugin, web_api, source = (os.path.abspath(a) for a in sys.argv[1:6])
    root = tempfile.mkdtemp(prefix="yarvik-startup-")
    processes = []
    ui = None
    try:
        # The test web API, with the pilot's password plain enough for a settings file.
        with open(os.path.join(os.path.dirname(web_api), "fixture.json")) as f:
            fixture = json.load(f)
        fixture["accounts"][0]["password"] = PASSWORD
        fixture_path = os.path.join(root, "fixture.json")
        with open(fixture_path, "w") as f:
            json.dump(fixture, f)
        log_path = os.path.join(root, "requests.jsonl")
        certs = os.path.join(root, "certs")
        api = child_processes.start(["/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3", web_api,
                                "--certs", certs, "--fixture", fixture_path, "--log", log_path],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        processes.append(api)
        ready = api.stdout.readline().split()
        check(len(ready) == 3 and ready[0] == "ready", "the test web API listens")
        api_port = int(ready[1])

        # The plugin in the headless host, its UI link on a port of its own.
        ui_port = free_port()
        sim_dir = os.path.join(root, "sim")
        env = dict(os.environ, TARVELIN_XPL_UILINK_PORT=str(ui_port))
        sim = child_processes.start([host, "--plugin", plugin, "--sim-dir", sim_dir,
                                "--scenario", os.path.join(source, "standin/demo/flight.txt"),
                                "--install", os.path.join(source, "standin/demo/ZARN_CSL") +
                                "=Resources/plugins/ZARN_CSL",
                                "--run-time", "120"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(sim)
        wait_for(lambda: accepts(ui_port), "the plugin's UI link")

        # yarvik's settings: the plugin, the stored VID and password, the test web API.
        config = os.path.join(root, "config")
        os.makedirs(os.path.join(config, "ReradErovod"))
        with open(os.path.join(config, "ReradErovod", "ZARN Pilot Client.conf"), "w") as f:
            f.write("[trevak]\naddress=127.0.0.1\nport=%d\n\n" % ui_port)
            f.write("[network]\nuser_id=%s\npassword=%s\n\n" % (VID, PASSWORD))
            f.write("[web]\napi_url=https://127.0.0.1:%d\nca_file=%s\nclient_id=%s\nclient_secret=%s\n"
                    % (api_port, os.path.join(certs, "ca.pem"), CLIENT_ID, CLIENT_SECRET))
        work = os.path.join(root, "work")
        runtime = os.path.join(root, "runtime")
        os.makedirs(work)
        os.makedirs(runtime, mode=0o700)
        ui_env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
        ui_env.update(XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, HOME=root, QT_QPA_PLATFORM="offscreen",
                      YARVIK_INSTANCE_KEY="tarvelin-startup-%d" % os.getpid())
        ui = child_processes.Child([yarvik, "--connect"], DEADLINE, env=ui_env, cwd=work)

        paths = ("/v2/users/me", "/v2/users/me/permissions/all")
        wait_for(lambda: all(any(r["path"] == p for r in requests(log_path)) for p in paths),
                 "the profile and permissions requests")
        seen = [summary(r) for r in requests(log_path)]
        print("requests:", seen)
        road = [s for s in seen if s.startswith(("/v2/oauth/token", "/v2/softwares/", "/v2/users/me"))]
        check(road[:3] == ["/v2/oauth/token client_credentials", "/v2/softwares/tarvelin/1/files",
                           "/v2/oauth/token password"],
              "application token, version list, then the pilot's password grant")
        # Both follow the grant; they travel side by side, so their arrival order is the network's.
        check(sorted(road[3:5]) == sorted(paths), "then the profile and the permissions")

        code = ui.stop()
        check(code == 0, "the program stops cleanly")
        text = "\n".join(ui.lines)
        check(PASSWORD not in text and CLIENT_SECRET not in text, "no password or client secret in the log")
        check(not re.search(r"\b[ar]t-[0-9a-f]{24}\b", text), "no token in the log")
    except AssertionError:
        if ui:
            print("\n".join(ui.lines[-40:]), file=sys.stderr)
        raise
    finally:
        if ui:
            ui.end()
        for p in reversed(processes):
            child_processes.end_group(p)
        shutil.rmtree(root, ignore_errors=True)
    print("start-up run passed")


if __name__ == "__main__":
    main()
