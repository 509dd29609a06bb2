#!/usr/bin/env bash
# Installs what is missing, builds the system (Release) and runs it:
#   - the plugin (SDK 4 build) in the headless simulator host, flying standin/demo/flight.txt and
#     listening for user interfaces on the UI link port;
#   - the user-interface program, connected to it (offscreen when there is no display), on a session bus
#     of its own, so that nothing it starts outlives the run.
# The run ends after RUN_SECONDS, on Ctrl-C, or when either program ends; every process it started is
# then stopped (the host disables the plugin and writes its final observation).
#
# Settings (environment):
#   RUN_SECONDS          how long the run lasts (3600)
#   RUN_UI_LINK_PORT     TCP port of the UI link: the plugin listens there and yarvik connects to it (4827)
#   RUN_UI_LINK_ADDRESS  address the plugin listens on (127.0.0.1; 0.0.0.0 admits user interfaces of
#                        other machines)
#   RUN_BUILD_DIR        an existing build tree whose programs to run: no installing, no building
#   RUN_DIR              folder of the run's files (build/run)
#
# In a real X-Plane, copy build/release/src/vembrel/xpl/libvembrel_xpl_400.so (or libvembrel_xpl.so
# for an older simulator) into the simulator's plugins folder instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

run_seconds=${RUN_SECONDS:-3600}
ui_link_port=${RUN_UI_LINK_PORT:-4827}
ui_link_address=${RUN_UI_LINK_ADDRESS:-127.0.0.1}
run=${RUN_DIR:-$root/build/run}
build= host_pid= ui_session_pid= ui_pid=

say() { echo "run: $*"; }
fail() {
  echo "run: $*" >&2
  exit 1
}

check_settings() {
  [[ $ui_link_port =~ ^[0-9]{1,5}$ ]] && ((10#$ui_link_port >= 1 && 10#$ui_link_port <= 65535)) ||
    fail "RUN_UI_LINK_PORT must be a TCP port (1 to 65535), not '$ui_link_port'"
  ui_link_port=$((10#$ui_link_port))
  [[ $run_seconds =~ ^[0-9]+([.][0-9]+)?$ ]] || fail "RUN_SECONDS must be a number of seconds, not '$run_seconds'"
}

# The programs of RUN_BUILD_DIR, or of a Release tree built now.
build_system() {
  if [ -n "${RUN_BUILD_DIR:-}" ]; then
    build=$(cd "$RUN_BUILD_DIR" 2>/dev/null && pwd) || fail "RUN_BUILD_DIR '$RUN_BUILD_DIR' is not a folder"
  else
    bash scripts/setup.sh
    cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build build/release -j"$(nproc)"
    build=$root/build/release
  fi
  host_program=$build/standin/standin_host
  plugin=$build/src/vembrel/xpl/libvembrel_xpl_400.so
  ui_program=$build/src/yarvik/yarvik
  for file in "$host_program" "$plugin" "$ui_program"; do
    [ -f "$file" ] || fail "$file is missing: build that tree first, or leave RUN_BUILD_DIR unset"
  done
}

prepare_run_folder() {
  mkdir -p "$run"
  run=$(cd "$run" && pwd)
  # Only what an earlier run left: RUN_DIR may name a folder that holds other files too.
  rm -rf "$run/sim" "$run/ui" "$run/config" "$run/observations.jsonl" "$run/host.err" "$run/ui.pid"
  mkdir -p "$run/ui" "$run/config/ReradErovod"
}

# Whether this machine could listen on the address and port now (what the plugin does at enable).
port_free() {
  python3 - "$1" "$2" <<'EOF'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind((sys.argv[1], int(sys.argv[2])))
except OSError:
    sys.exit(1)
EOF
}

listening() { [ -n "$(ss -Hltn "sport = :$1" 2>/dev/null)" ]; }

alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

start_host() {
  say "Starting the plugin in the headless host (log: $run/sim, observations: $run/observations.jsonl)"
  TARVELIN_XPL_UILINK_ADDRESS=$ui_link_address TARVELIN_XPL_UILINK_PORT=$ui_link_port \
    "$host_program" \
    --plugin "$plugin" \
    --sim-dir "$run/sim" --scenario "$root/standin/demo/flight.txt" \
    --install "$root/standin/demo/ZARN_CSL=Resources/plugins/ZARN_CSL" \
    --run-time "$run_seconds" --snapshot-every 10 --output "$run/observations.jsonl" \
    2>"$run/host.err" &
  host_pid=$!
}

# Waits for the plugin's enable and its listener; fails with the reason when it did not enable.
wait_for_plugin() {
  local deadline=$((SECONDS + 60)) enabled=
  until enabled=$(grep -o '"type":"plugin_enabled"[^}]*"result":[0-9-]*' "$run/observations.jsonl" 2>/dev/null); do
    if ! alive "$host_pid"; then
      cat "$run/host.err" >&2
      fail "the simulator host stopped before the plugin was enabled"
    fi
    ((SECONDS < deadline)) || fail "the plugin was not enabled within 60 s (see $run/host.err)"
    sleep 0.2
  done
  if [[ $enabled != *'"result":1' ]]; then
    if ! port_free "$ui_link_address" "$ui_link_port"; then
      local holder
      holder=$(ss -Hltnp "sport = :$ui_link_port" 2>/dev/null | grep -o 'users:.*' | head -n 1 || true)
      fail "The plugin did not enable: port $ui_link_port on $ui_link_address is taken${holder:+ ($holder)}." \
        "Stop the program that listens there, or choose another port, e.g. RUN_UI_LINK_PORT=14827 bash $0"
    fi
    grep -h '\[ERR\]' "$run"/sim/*.log 2>/dev/null | tail -n 5 >&2 || true
    fail "The plugin did not enable (its log and Log.txt are in $run/sim)."
  fi
  until listening "$ui_link_port"; do
    alive "$host_pid" || fail "the simulator host stopped (see $run/host.err)"
    ((SECONDS < deadline)) || fail "the plugin was enabled but does not listen on port $ui_link_port"
    sleep 0.2
  done
  say "The plugin listens for user interfaces on $ui_link_address port $ui_link_port."
}

start_ui() {
  local connect_to=$ui_link_address
  [ "$connect_to" != 0.0.0.0 ] || connect_to=127.0.0.1
  # The user interface's own settings for this run: the plugin on this machine.
  printf '[trevak]\naddress=%s\nport=%s\n' "$connect_to" "$ui_link_port" \
    >"$run/config/ReradErovod/ZARN Pilot Client.conf"
  [ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
  say "Starting the user-interface program (its log is beside $ui_program)"
  # A session bus of its own (the keychain asks for one), ended with the program. The inner shell
  # writes the program's process id, which is the one to signal: dbus-run-session forwards no signals.
  (cd "$run/ui" && XDG_CONFIG_HOME="$run/config" exec dbus-run-session -- \
    sh -c 'echo $$ > "$1" && exec "$2" --connect' sh "$run/ui.pid" "$ui_program") &
  ui_session_pid=$!
}

ui_process() {
  [ -z "$ui_pid" ] && [ -s "$run/ui.pid" ] && ui_pid=$(cat "$run/ui.pid")
  echo "$ui_pid"
}

# Asks a process to end, waits up to 20 s, then kills it.
stop_process() {
  local pid=$1 what=$2 deadline=$((SECONDS + 20))
  [ -n "$pid" ] && alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  while alive "$pid"; do
    if ((SECONDS >= deadline)); then
      say "$what did not stop within 20 s: killed"
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.1
  done
}

stop_all() {
  trap '' INT TERM
  if [ -n "$ui_session_pid" ]; then
    # Started a moment ago, the program may not have written its id yet.
    local deadline=$((SECONDS + 5))
    while [ -z "$(ui_process)" ] && alive "$ui_session_pid" && ((SECONDS < deadline)); do sleep 0.1; done
    stop_process "$(ui_process)" "the user-interface program"
    stop_process "$ui_session_pid" "the user-interface program's session bus"
  fi
  stop_process "$host_pid" "the simulator host"
  wait 2>/dev/null || true
}

main() {
  check_settings
  build_system
  prepare_run_folder
  trap stop_all EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  start_host
  wait_for_plugin
  start_ui
  local status=0
  wait -n "$host_pid" "$ui_session_pid" || status=$?
  if ! alive "$host_pid"; then
    ((status == 0)) || fail "the simulator host ended with status $status (see $run/host.err)"
    say "The run's time is up."
  else
    say "The user-interface program ended (status $status)."
  fi
  exit "$status"
}

main "$@"
