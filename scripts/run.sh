#!/usr/bin/env bash
# Installs what is missing, builds the system (Release) and runs it, with a local demo of the network
# (the real network and web API are not reached):
#   - the test web API with the demo account (printed below), trusted through the run's own test CA;
#   - the test network server playing the demo world standin/demo/world.txt (pilots, a tower with its
#     ATIS, METAR/TAF, a private message a minute after the login), listed by the web API as "DEMO";
#   - the test voice server, offered by the web API as the voice server and trusted by the plugin
#     through its settings file; it plays back what the pilot says on 122.800 as station ECHO, as loud
#     as the tower;
#   - the test TeamSpeak 2 server on RUN_TS2_ADDRESS, port 8767, with the tower's voice channel
#     EDDM_TWR (the demo network names it as the tower's): it plays the tower's recorded transmission
#     (standin/demo/tower-transmission.wav) every RUN_DEMO_TRANSMISSION_SECONDS to a pilot in the
#     channel (COM1 on 118.700), and plays back what the pilot says there, as loud as the tower;
#   - the plugin (SDK 4 build) in the headless simulator host, flying standin/demo/flight.txt and
#     listening for user interfaces on the UI link port; its sound goes to the user's sound server
#     (without one it plays nothing and keeps looking for one);
#   - the user-interface program, connected to it (offscreen when there is no display), on a session bus
#     of its own, so that nothing it starts outlives the run; its settings (the demo network's address
#     and port filled in), secrets (kept in memory: the run's bus has no keychain), logs and single-instance
#     key are the run's own, never the user's, so it starts beside any other copy of it.
# The terminal shows the run's own lines, the demo account and errors; each program's output goes to its
# log file in the run folder. The run ends after RUN_SECONDS, on Ctrl-C, SIGTERM or SIGHUP (also as a
# background job of a script), or when either program ends; every process it started is then stopped
# (the host disables the plugin and writes its final observation) and the last line names the cause.
#
# Settings (environment):
#   RUN_SECONDS          how long the run lasts (3600)
#   RUN_UI_LINK_PORT     TCP port of the UI link: the plugin listens there and yarvik connects to it (4827)
#   RUN_UI_LINK_ADDRESS  address the plugin listens on (127.0.0.1; 0.0.0.0 admits user interfaces of
#                        other machines)
#   RUN_NETWORK_PORT     TCP port of the demo network server (6809; filled in as the network connect popup's port)
#   RUN_WEB_API_PORT     TCP port of the demo web API (0: a free one)
#   RUN_VOICE_PORT       UDP port of the demo voice server (0: a free one)
#   RUN_TS2_ADDRESS      loopback address of the demo TeamSpeak 2 server, which listens on UDP port 8767 (127.0.0.1)
#   RUN_DEMO_TRANSMISSION_SECONDS  seconds from one of the tower's recorded transmissions to the next (30)
#   RUN_DEMO_MESSAGE_SECONDS  seconds after the network login when the tower's private message comes (60)
#   RUN_DEMO_WORLD       the demo world's file (standin/demo/world.txt)
#   RUN_BUILD_DIR        an existing build tree whose programs to run: no installing, no building
#   RUN_DIR              folder of the run's files (build/run)
#
# In a real X-Plane, copy build/release/src/vembrel/xpl/libvembrel_xpl_400.so (or libvembrel_xpl.so
# for an older simulator) into the simulator's plugins folder instead.
set -euo pipefail
# A background job of a script starts with SIGINT ignored, and a shell cannot trap a signal ignored at
# its start: run again with it restored, so that Ctrl-C stops the run there too.
if [ -z "${TARVELIN_RUN_SIGNALS_RESET:-}" ] && (($(sed -n 's/^SigIgn:\s*//p' /proc/$$/status | sed 's/^/0x/') & 2)); then
  TARVELIN_RUN_SIGNALS_RESET=1 exec env --default-signal=INT bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
root=$PWD

run_seconds=${RUN_SECONDS:-3600}
ui_link_port=${RUN_UI_LINK_PORT:-4827}
ui_link_address=${RUN_UI_LINK_ADDRESS:-127.0.0.1}
network_port=${RUN_NETWORK_PORT:-6809}
web_api_port=${RUN_WEB_API_PORT:-0}
voice_port=${RUN_VOICE_PORT:-0}
ts2_address=${RUN_TS2_ADDRESS:-127.0.0.1}
transmission_seconds=${RUN_DEMO_TRANSMISSION_SECONDS:-30}
message_seconds=${RUN_DEMO_MESSAGE_SECONDS:-60}
world=${RUN_DEMO_WORLD:-$root/standin/demo/world.txt}
run=${RUN_DIR:-$root/build/run}
build= host_pid= ui_session_pid= ui_pid= network_pid= web_api_pid= web_api_url= voice_pid= voice_address= voice_key=
ts2_pid=

# The demo account of the demo web API (standin/demo/web-api.json).
demo_vid=1000042
demo_password=demo-pilot
# Filled in for the network connect popup: a callsign and an A320 in Air France colours.
demo_callsign=TVL101
demo_aircraft=A320
demo_livery=AFR
demo_web_fixture=$root/standin/demo/web-api.json
# The tower's recorded transmission, in its voice channel (standin/demo/world.txt).
demo_transmission=$root/standin/demo/tower-transmission.wav
demo_tower=EDDM_TWR
demo_tower_frequency=118.700
demo_tower_channel=EDDM_TWR
ts2_port=8767  # TeamSpeak 2's own port: the client knows no other

say() { echo "run: $*"; }
fail() {
  echo "run: $*" >&2
  exit 1
}

# The port of setting $1 (value $2, at least $3) without leading zeros; fails the run when it is none.
checked_port() {
  local name=$1 value=$2 lowest=$3
  [[ $value =~ ^[0-9]{1,5}$ ]] && ((10#$value >= lowest && 10#$value <= 65535)) ||
    fail "$name must be a TCP port ($lowest to 65535), not '$value'"
  echo $((10#$value))
}

check_settings() {
  ui_link_port=$(checked_port RUN_UI_LINK_PORT "$ui_link_port" 1)
  network_port=$(checked_port RUN_NETWORK_PORT "$network_port" 1)
  web_api_port=$(checked_port RUN_WEB_API_PORT "$web_api_port" 0)
  voice_port=$(checked_port RUN_VOICE_PORT "$voice_port" 0)
  [[ $run_seconds =~ ^[0-9]+([.][0-9]+)?$ ]] || fail "RUN_SECONDS must be a number of seconds, not '$run_seconds'"
  [[ $message_seconds =~ ^[0-9]+([.][0-9]+)?$ ]] ||
    fail "RUN_DEMO_MESSAGE_SECONDS must be a number of seconds, not '$message_seconds'"
  [[ $transmission_seconds =~ ^[1-9][0-9]{0,4}$ ]] ||
    fail "RUN_DEMO_TRANSMISSION_SECONDS must be a whole number of seconds from 1 to 99999, not '$transmission_seconds'"
  [ -f "$world" ] || fail "RUN_DEMO_WORLD '$world' is not a file"
  [[ $ts2_address =~ ^127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$ ]] ||
    fail "RUN_TS2_ADDRESS must be a loopback address (127.x.y.z), not '$ts2_address'"
}

# The programs of RUN_BUILD_DIR, or of a Release tree built now.
build_system() {
  if [ -n "${RUN_BUILD_DIR:-}" ]; then
    build=$(cd "$RUN_BUILD_DIR" 2>/dev/null && pwd) || fail "RUN_BUILD_DIR '$RUN_BUILD_DIR' is not a folder"
  else
    bash scripts/setup.sh
    # The same tree, with the same settings, as the test command builds and tests.
    cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BENCH=ON -DBUILD_TESTING=ON >/dev/null
    cmake --build build/release -j"$(nproc)"
    build=$root/build/release
  fi
  host_program=$build/standin/standin_host
  plugin=$build/src/vembrel/xpl/libvembrel_xpl_400.so
  ui_program=$build/src/yarvik/yarvik
  network_program=$build/tests/peers/network_server/network_server
  voice_program=$build/tests/peers/voice_server/voice_server
  ts2_program=$build/tests/peers/ts2_server/ts2_server
  for file in "$host_program" "$plugin" "$ui_program" "$network_program" "$voice_program" "$ts2_program"; do
    [ -f "$file" ] || fail "$file is missing: build that tree first, or leave RUN_BUILD_DIR unset"
  done
}

prepare_run_folder() {
  mkdir -p "$run"
  run=$(cd "$run" && pwd)
  # Only what an earlier run left: RUN_DIR may name a folder that holds other files too.
  rm -rf "$run/sim" "$run/ui" "$run/config" "$run/observations.jsonl" "$run/host.err" "$run/host.out" "$run/ui.pid" \
    "$run/network.log" "$run/web-api" "$run/logs" "$run/voice" "$run/ts2"
  mkdir -p "$run/ui" "$run/config/ReradErovod" "$run/web-api" "$run/logs" "$run/voice" "$run/ts2"
}

# Whether this machine could listen on the address and port now (what the plugin does at enable); UDP
# when a third argument says so.
port_free() {
  python3 - "$1" "$2" "${3:-tcp}" <<'EOF'
import socket, sys
udp = sys.argv[3] == "udp"
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM if udp else socket.SOCK_STREAM)
if not udp:  # a UDP socket with it would share the port with a holder that set it too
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

# The demo network server; fails when its port is taken.
start_network() {
  say "Starting the local demo network server on 127.0.0.1 port $network_port (world: $world, log: $run/network.log)"
  "$network_program" --bind 127.0.0.1 --port "$network_port" --world "$world" --message-after "$message_seconds" \
    --ts2-server "$ts2_address" </dev/null >"$run/network.log" 2>&1 &
  network_pid=$!
  local deadline=$((SECONDS + 20))
  until grep -q '^\* listening on' "$run/network.log" 2>/dev/null; do
    if ! alive "$network_pid"; then
      cat "$run/network.log" >&2
      fail "The demo network server did not start: is port $network_port taken? Choose another with" \
        "RUN_NETWORK_PORT (the run fills it in as the network connect popup's port)."
    fi
    ((SECONDS < deadline)) || fail "the demo network server did not listen within 20 s (see $run/network.log)"
    sleep 0.1
  done
}

# The demo voice server with a signing key of its own; fails when its port is taken.
start_voice() {
  say "Starting the local demo voice server on 127.0.0.1 (log: $run/voice/out.log)"
  # Echoes come as loud as the tower's recording, whatever the pilot's microphone gives.
  "$voice_program" --bind 127.0.0.1 --port "$voice_port" --echo-level-of "$demo_transmission" \
    </dev/null >"$run/voice/out.log" 2>&1 &
  voice_pid=$!
  local deadline=$((SECONDS + 20)) ready=
  until ready=$(grep -m 1 '^voice server on ' "$run/voice/out.log" 2>/dev/null); do
    if ! alive "$voice_pid"; then
      cat "$run/voice/out.log" >&2
      fail "The demo voice server did not start (is UDP port $voice_port taken? Choose another with RUN_VOICE_PORT)."
    fi
    ((SECONDS < deadline)) || fail "the demo voice server did not start within 20 s (see $run/voice/out.log)"
    sleep 0.1
  done
  # "voice server on 127.0.0.1:PORT, signature key HEX"
  voice_address=$(echo "$ready" | sed -n 's/^voice server on \([0-9.]*:[0-9]*\),.*/\1/p')
  voice_key=$(echo "$ready" | sed -n 's/.*signature key \([0-9a-f]\{64\}\)$/\1/p')
  [ -n "$voice_address" ] && [ -n "$voice_key" ] || fail "the demo voice server said '$ready'"
  # The plugin trusts this server's key: its settings file in the simulator folder names it.
  printf '[AUDIO]\nVOICESERVERKEY=%s\n' "$voice_key" >"$run/voice/ZARN_Pilot_Client.conf"
  say "Voice is up: the demo voice server listens on $voice_address (UDP) and answers on 122.800 as ECHO."
}

# The demo TeamSpeak 2 server with the tower's voice channel; fails when its port is taken.
start_ts2() {
  say "Starting the local demo TeamSpeak 2 server on $ts2_address (log: $run/ts2/out.log)"
  port_free "$ts2_address" "$ts2_port" udp ||
    fail "UDP port $ts2_port on $ts2_address is taken (TeamSpeak 2 always uses it): choose another loopback" \
      "address for the demo TeamSpeak 2 server with RUN_TS2_ADDRESS, e.g. RUN_TS2_ADDRESS=127.0.0.2 bash $0"
  "$ts2_program" --bind "$ts2_address" --port "$ts2_port" --channel "$demo_tower_channel" \
    --play "$demo_transmission" --play-channel "$demo_tower_channel" --play-every "$transmission_seconds" \
    --echo-level-of "$demo_transmission" </dev/null >"$run/ts2/out.log" 2>&1 &
  ts2_pid=$!
  local deadline=$((SECONDS + 20))
  until grep -q '^TeamSpeak 2 test server on ' "$run/ts2/out.log" 2>/dev/null; do
    if ! alive "$ts2_pid"; then
      cat "$run/ts2/out.log" >&2
      fail "The demo TeamSpeak 2 server did not start (is UDP port $ts2_port on $ts2_address taken? Choose" \
        "another address with RUN_TS2_ADDRESS)."
    fi
    ((SECONDS < deadline)) || fail "the demo TeamSpeak 2 server did not start within 20 s (see $run/ts2/out.log)"
    sleep 0.1
  done
  say "The tower $demo_tower speaks in its voice channel on $ts2_address every $transmission_seconds s to a pilot" \
    "tuned to $demo_tower_frequency, and what the pilot says there comes back."
}

# Where the plugin's sound goes; the run goes on without a sound server.
report_sound() {
  if command -v pactl >/dev/null && pactl info >/dev/null 2>&1; then
    say "The plugin's sound goes to your sound server ($(pactl info 2>/dev/null | sed -n 's/^Server Name: //p'))."
  else
    say "No sound server answers: the plugin plays no sound (it keeps looking for one); voice connects all the same."
  fi
}

# The demo web API over HTTPS, with a test CA made for this run.
start_web_api() {
  say "Starting the local demo web API (requests logged in $run/web-api/requests.jsonl)"
  python3 "$root/tests/peers/web_api/web_api.py" --certs "$run/web-api/certs" --port "$web_api_port" \
    --port-file "$run/web-api/port" --fixture "$demo_web_fixture" --log "$run/web-api/requests.jsonl" \
    --voice-server "$voice_address" \
    </dev/null >"$run/web-api/out.log" 2>&1 &
  web_api_pid=$!
  local deadline=$((SECONDS + 30))
  until [ -s "$run/web-api/port" ]; do
    if ! alive "$web_api_pid"; then
      cat "$run/web-api/out.log" >&2
      fail "The demo web API did not start (is port $web_api_port taken? Choose another with RUN_WEB_API_PORT)."
    fi
    ((SECONDS < deadline)) || fail "the demo web API did not listen within 30 s (see $run/web-api/out.log)"
    sleep 0.1
  done
  web_api_url=https://127.0.0.1:$(cut -d' ' -f1 "$run/web-api/port")
  say "The demo web API answers on $web_api_url."
}

start_host() {
  say "Starting the plugin in the headless host (log: $run/sim, observations: $run/observations.jsonl)"
  TARVELIN_XPL_UILINK_ADDRESS=$ui_link_address TARVELIN_XPL_UILINK_PORT=$ui_link_port \
    "$host_program" \
    --plugin "$plugin" \
    --sim-dir "$run/sim" --scenario "$root/standin/demo/flight.txt" \
    --install "$root/standin/demo/ZARN_CSL=Resources/plugins/ZARN_CSL" \
    --install "$run/voice/ZARN_Pilot_Client.conf=ZARN_Pilot_Client.conf" \
    --run-time "$run_seconds" --snapshot-every 10 --output "$run/observations.jsonl" \
    </dev/null >"$run/host.out" 2>"$run/host.err" &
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
  local client_id client_secret
  client_id=$(fixture_value client_id)
  client_secret=$(fixture_value client_secret)
  # The user interface's own settings for this run: the plugin on this machine, the demo web API
  # trusted through its test CA, the demo account's VID, a callsign and an aircraft filled in.
  {
    printf '[trevak]\naddress=%s\nport=%s\n\n' "$connect_to" "$ui_link_port"
    printf '[network]\nuser_id=%s\ncallsign=%s\nkiv_aircraft=%s\nkiv_variant=%s\nserver_address=127.0.0.1\n' \
      "$demo_vid" "$demo_callsign" "$demo_aircraft" "$demo_livery"
    printf 'server_port=%s\n\n' "$network_port"
    printf '[web]\napi_url=%s\nstatus_url=%s/status\nclient_id=%s\nclient_secret=%s\nca_file=%s\n' \
      "$web_api_url" "$web_api_url" "$client_id" "$client_secret" "$run/web-api/certs/ca.pem"
  } >"$run/config/ReradErovod/ZARN Pilot Client.conf"
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
    say "No display: the user-interface program runs offscreen, unseen. To see it, run this from a desktop," \
      "or give it one, e.g. DISPLAY=:0 bash $0"
  fi
  # A single-instance key of the run's own: a copy of the program running elsewhere does not refuse it.
  export YARVIK_INSTANCE_KEY=${YARVIK_INSTANCE_KEY:-tarvelin-run-$(printf '%s' "$run" | md5sum | cut -c1-16)}
  say "Starting the user-interface program (settings in $run/config, log in $run/logs)"
  # A session bus of its own (the keychain asks for one), ended with the program. The inner shell
  # writes the program's process id, which is the one to signal: dbus-run-session forwards no signals.
  (cd "$run/ui" && XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/ui/data" XDG_CACHE_HOME="$run/ui/cache" \
    exec dbus-run-session -- \
    sh -c 'echo $$ > "$1" && exec "$2" --connect --log-dir "$3"' sh "$run/ui.pid" "$ui_program" "$run/logs") \
    </dev/null >"$run/logs/yarvik.out" 2>&1 &
  ui_session_pid=$!
}

# A value of the demo web API's fixture.
fixture_value() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$demo_web_fixture" "$1"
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
      wait_gone "$pid" 5
      break
    fi
    sleep 0.1
  done
}

# Waits up to $2 seconds for a process to be gone.
wait_gone() {
  local pid=$1 deadline=$((SECONDS + $2))
  while alive "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
}

# A signal ends the run; the end names it.
stop_on() {
  say "Stopped by $1: stopping everything the run started."
  exit "$2"
}

stop_all() {
  trap '' INT TERM HUP
  if [ -n "$ui_session_pid" ]; then
    # Started a moment ago, the program may not have written its id yet.
    local deadline=$((SECONDS + 5))
    while [ -z "$(ui_process)" ] && alive "$ui_session_pid" && ((SECONDS < deadline)); do sleep 0.1; done
    local bus_pid
    bus_pid=$(pgrep -P "$ui_session_pid" -x dbus-daemon || true)
    stop_process "$(ui_process)" "the user-interface program"
    # Its program gone, the session ends its bus by itself; a session stopped by a signal before
    # it saw the program end would leave the bus's daemon running.
    wait_gone "$ui_session_pid" 5
    stop_process "$ui_session_pid" "the user-interface program's session bus"
    # The session only asks its bus's daemon to end: the run ends once it has.
    wait_gone "$bus_pid" 5
    stop_process "$bus_pid" "the user-interface program's session bus daemon"
  fi
  stop_process "$host_pid" "the simulator host"
  stop_process "$network_pid" "the demo network server"
  stop_process "$web_api_pid" "the demo web API"
  stop_process "$voice_pid" "the demo voice server"
  stop_process "$ts2_pid" "the demo TeamSpeak 2 server"
  wait 2>/dev/null || true
}

# Remote mode (RUN_UI_LINK_ADDRESS beyond loopback): the plugin listens beyond this machine only with a
# key of its own, so the run makes a random one, writes it into both programs' settings and prints it for
# user interfaces on other machines. yarvik reads it from its organisation's settings file, the fallback
# of its own. On loopback both keep the built-in key.
give_remote_link_a_key() {
  case $ui_link_address in 127.*) return 0 ;; esac
  local key
  key=$(python3 -c 'import secrets; print(secrets.token_urlsafe(24))')
  printf '\n[Network]\nUILinkKey=%s\n' "$key" >>"$run/voice/ZARN_Pilot_Client.conf"
  printf '[trevak]\nkey=%s\n' "$key" >"$run/config/ReradErovod.conf"
  say "Remote mode: user interfaces on other machines connect to port $ui_link_port of this machine with the" \
    "UI link key $key (this run's own, in both programs' settings)."
}

main() {
  check_settings
  build_system
  prepare_run_folder
  trap stop_all EXIT
  trap 'stop_on "Ctrl-C (SIGINT)" 130' INT
  trap 'stop_on SIGTERM 143' TERM
  trap 'stop_on SIGHUP 129' HUP
  start_voice
  start_ts2
  give_remote_link_a_key
  start_web_api
  start_network
  report_sound
  start_host
  wait_for_plugin
  start_ui
  if [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
    say "This is a local demo network, not the real one. Its demo account: VID $demo_vid, password" \
      "$demo_password; the server DEMO listens on port $network_port."
  else
    say "This is a local demo network, not the real one. Log in with the demo account VID $demo_vid," \
      "password $demo_password, then CONNECT to the server DEMO (port $network_port, filled in). Tune COM1" \
      "to the tower ($demo_tower_frequency) to hear it; hold Right Ctrl (push-to-talk) to talk, and it comes" \
      "back when you release it; the flight plan filed for $demo_callsign opens Auto UNICOM (AU)."
  fi
  say "Logs: the user-interface program's in $run/logs, the plugin's in $run/sim (its output in $run/host.out)," \
    "the demo servers' in $run/network.log, $run/voice, $run/ts2 and $run/web-api. Ctrl-C ends the run."
  local status=0
  wait -n "$host_pid" "$ui_session_pid" || status=$?
  if ! alive "$host_pid"; then
    ((status == 0)) || fail "the simulator host ended with status $status (see $run/host.err)"
    say "The run's time is up (RUN_SECONDS=$run_seconds): stopping everything the run started."
  else
    say "The user-interface program ended (status $status): stopping everything the run started."
  fi
  exit "$status"
}

main "$@"
