#!/usr/bin/env bash
# Installs what is missing, builds the system (Release) and runs it:
#   - the plugin (SDK 4 build) in the headless simulator host, flying standin/demo/flight.txt and
#     listening for user interfaces on port 4827;
#   - the user-interface program, connected to it (offscreen when there is no display).
# RUN_SECONDS (default 3600) limits the run; Ctrl-C ends it. Files of the run go to build/run/.
# In a real X-Plane, copy build/release/src/vembrel/xpl/libvembrel_xpl_400.so (or libvembrel_xpl.so
# for an older simulator) into the simulator's plugins folder instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j"$(nproc)"

run=$root/build/run
rm -rf "$run"
mkdir -p "$run/ui" "$run/config/ReradErovod"
host_pid= ui_pid=
stop() {
  [ -n "$ui_pid" ] && kill "$ui_pid" 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM

echo "Starting the plugin in the headless host (log: $run/sim, observations: $run/observations.jsonl)"
build/release/standin/standin_host \
  --plugin "$root/build/release/src/vembrel/xpl/libvembrel_xpl_400.so" \
  --sim-dir "$run/sim" --scenario "$root/standin/demo/flight.txt" \
  --install "$root/standin/demo/ZARN_CSL=Resources/plugins/ZARN_CSL" \
  --run-time "${RUN_SECONDS:-3600}" --snapshot-every 10 --output "$run/observations.jsonl" \
  2>"$run/host.err" &
host_pid=$!

deadline=$((SECONDS + 30))
until (exec 3<>/dev/tcp/127.0.0.1/4827) 2>/dev/null; do
  kill -0 "$host_pid" 2>/dev/null || { cat "$run/host.err"; echo "the plugin host stopped"; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "the plugin did not open the UI link on port 4827"; exit 1; }
  sleep 0.2
done
echo "The plugin listens on port 4827."

# The user interface's own settings for this run: the plugin on this machine.
printf '[trevak]\naddress=127.0.0.1\nport=4827\n' > "$run/config/ReradErovod/ZARN Pilot Client.conf"
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
echo "Starting the user-interface program (log beside build/release/src/yarvik/yarvik)"
(cd "$run/ui" && XDG_CONFIG_HOME="$run/config" exec "$root/build/release/src/yarvik/yarvik" --connect) &
ui_pid=$!

wait -n "$host_pid" "$ui_pid" || true
