#!/usr/bin/env python3
"""The run command (scripts/run.sh) on the programs of a built tree, one scenario per call (one ctest test
each, so that they run side by side):
  taken_ui_link_port, taken_demo_ports
                     a taken UI link, network or voice port is named and the run fails (a taken TeamSpeak 2
                     address too), and nothing after it is started;
  time_up            the demo voice server is started on RUN_VOICE_PORT, offered by the web API and trusted by
                     the plugin; the demo TeamSpeak 2 server plays the tower's recording in its channel on
                     RUN_TS2_ADDRESS, which the demo network names as the tower's; yarvik gets the demo
                     network's address and port; without a display the run says yarvik is offscreen and asks
                     for no login; there is no sound server and the run goes on; the end of RUN_SECONDS
                     stops it;
  ctrl_c             yarvik gets a single-instance key of the run's own, the programs' output goes to their log
                     files and the terminal shows the run's lines; Ctrl-C stops the run;
  background_ctrl_c, sigterm, sighup
                     Ctrl-C to a background job of a script, SIGTERM and SIGHUP stop the run;
  remote_mode        the run's own UI link key is printed and reaches both programs.
Every stop ends every process the run started (the voice server too), the host disables the plugin with its
final observation first, and the last line names the cause.

Usage: run_command_test.py <scenario> <source root> <build dir>
"""
import os
import signal
import socket

from run_command import (TS2_ADDRESS, TS2_TAKEN_ADDRESS, RunCommand, check, check_clean_end, free_port, main,
                         start_on_free_ports, try_key, wait_for)


def run_taken_ports(source, build, root, settings):
    """A port the run needs that something else holds fails the run, naming the port and the setting that
    chooses another; nothing after it is started and nothing is left running. `settings`: the cases to run."""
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
    chosen = [case for case in cases if case[3] in settings]
    assert len(chosen) == len(settings), "unknown settings among %s" % settings
    for what, kind, argument, setting, message, not_started in chosen:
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


def run_taken_ui_link_port(source, build, root):
    # The only case that gets as far as the plugin's host.
    run_taken_ports(source, build, root, ["RUN_UI_LINK_PORT"])


def run_taken_demo_ports(source, build, root):
    run_taken_ports(source, build, root, ["RUN_NETWORK_PORT", "RUN_VOICE_PORT", "RUN_TS2_ADDRESS"])


def run_ctrl_c(source, build, root):
    run = start_on_free_ports(source, build, os.path.join(root, "ctrl-c"), 600)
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


def run_stopped_by_signal(source, build, root, what, background, sig, to_group, status, cause):
    """A background job of a script gets Ctrl-C with SIGINT ignored from its start; SIGTERM and SIGHUP
    come to the run command's process alone."""
    run = start_on_free_ports(source, build, os.path.join(root, "signal-%d" % sig), 600, background=background)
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


def run_background_ctrl_c(source, build, root):
    run_stopped_by_signal(source, build, root, "background job, Ctrl-C", True, signal.SIGINT, True, 130,
                          "Ctrl-C (SIGINT)")


def run_sigterm(source, build, root):
    run_stopped_by_signal(source, build, root, "SIGTERM", False, signal.SIGTERM, False, 143, "SIGTERM")


def run_sighup(source, build, root):
    run_stopped_by_signal(source, build, root, "SIGHUP", False, signal.SIGHUP, False, 129, "SIGHUP")


def run_time_up(source, build, root):
    voice_port = free_port(socket.SOCK_DGRAM)
    run = start_on_free_ports(source, build, os.path.join(root, "time-up"), 3, voice_port=voice_port)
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


def run_remote_mode(source, build, root):
    """RUN_UI_LINK_ADDRESS=0.0.0.0: a key of the run's own, printed, in both programs' settings; yarvik
    connects with it, and so does an interface that dials another address of the machine (127.0.0.2 stands
    for one), while the built-in key is refused."""
    run = start_on_free_ports(source, build, os.path.join(root, "remote"), 600, ui_link_address="0.0.0.0")
    port = run.port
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


SCENARIOS = {
    "taken_ui_link_port": run_taken_ui_link_port,
    "taken_demo_ports": run_taken_demo_ports,
    "time_up": run_time_up,
    "ctrl_c": run_ctrl_c,
    "background_ctrl_c": run_background_ctrl_c,
    "sigterm": run_sigterm,
    "sighup": run_sighup,
    "remote_mode": run_remote_mode,
}

if __name__ == "__main__":
    main(SCENARIOS)
