#!/usr/bin/env bash
# Pictures of the user interface for people to look at, one PNG per view, into the folder given
# (default build/screenshots):
#   tour-*.png   the module's real views and dialogs, fed by stand-ins of the view models, walked
#                through by yarvik_screenshots: connect and login overlays, the main screen during
#                a flight with messages, the alert, close confirmation, ATIS and station popups and
#                the second instance's window;
#   program-*.png the real program: the plugin in the headless host flying the demo scenario and
#                yarvik connected to it, its window as the X screen shows it.
# Everything runs on an X server of its own (Xvfb -noreset, display chosen by Xvfb). Also prints
# the program's start-up time to its first window and its resident memory (figures only).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-build/screenshots}")
build=${SCREENSHOTS_BUILD:-$root/build/screenshots-build}

bash scripts/setup.sh
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target yarvik yarvik_screenshots standin_host libvembrel_xpl_400

run=$build/screenshots-run
rm -rf "$run" "$out"
mkdir -p "$run/ui" "$run/config/ReradErovod" "$out"
xvfb_pid= host_pid= ui_pid= yarvik_pid=
stop() {
  for pid in "$yarvik_pid" "$ui_pid" "$host_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x900x24 3>"$run/display" 2>"$run/xvfb.err" &
xvfb_pid=$!
deadline=$((SECONDS + 10))
until [ -s "$run/display" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null && [ $SECONDS -lt $deadline ] || { cat "$run/xvfb.err"; echo "Xvfb did not start"; exit 1; }
  sleep 0.05
done
display=$(tr -d '\n' < "$run/display")
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
echo "X server on $DISPLAY"

# 1. The views' tour.
"$build/tests/yarvik/views/yarvik_screenshots" --tour "$run/tour"
for picture in "$run"/tour/*.png; do
  cp "$picture" "$out/tour-$(basename "$picture")"
done

# 2. The real program against the plugin in the headless host.
echo "Starting the plugin in the headless host"
"$build/standin/standin_host" \
  --plugin "$build/src/vembrel/xpl/libvembrel_xpl_400.so" \
  --sim-dir "$run/sim" --scenario "$root/standin/demo/flight.txt" \
  --install "$root/standin/demo/ZARN_CSL=Resources/plugins/ZARN_CSL" \
  --run-time 120 --snapshot-every 10 --output "$run/observations.jsonl" 2>"$run/host.err" &
host_pid=$!
deadline=$((SECONDS + 30))
until (exec 4<>/dev/tcp/127.0.0.1/4827) 2>/dev/null; do
  kill -0 "$host_pid" 2>/dev/null || { cat "$run/host.err"; echo "the plugin host stopped"; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "the plugin did not open the UI link on port 4827"; exit 1; }
  sleep 0.1
done

printf '[trevak]\naddress=127.0.0.1\nport=4827\n' > "$run/config/ReradErovod/ZARN Pilot Client.conf"
started=$(date +%s%N)
(cd "$run/ui" && XDG_CONFIG_HOME="$run/config" exec dbus-run-session -- "$build/src/yarvik/yarvik" --multiple-instances) \
  >"$run/yarvik.out" 2>&1 &
ui_pid=$!
deadline=$((SECONDS + 30))
until window=$(xdotool search --onlyvisible --name "^ZARN Pilot Client" 2>/dev/null | head -1) && [ -n "$window" ]; do
  kill -0 "$ui_pid" 2>/dev/null || { cat "$run/yarvik.out"; echo "yarvik stopped"; exit 1; }
  [ $SECONDS -lt $deadline ] || { cat "$run/yarvik.out"; echo "yarvik showed no window"; exit 1; }
  sleep 0.02
done
shown=$(date +%s%N)
echo "yarvik: start-up to its first window $(( (shown - started) / 1000000 )) ms"
yarvik_pid=$(pgrep -P "$ui_pid" -x yarvik | head -1 || true)

# The link to the plugin needs a moment to be established; the picture shows what follows it.
deadline=$((SECONDS + 5))
while [ $SECONDS -lt $deadline ]; do sleep 0.2; done
"$build/tests/yarvik/views/yarvik_screenshots" --screen "$out/program-after-start.png"
if [ -n "$yarvik_pid" ]; then
  echo "yarvik: resident memory $(awk '/VmRSS/ {print $2, $3}' "/proc/$yarvik_pid/status")"
fi

echo "Pictures in $out:"
ls "$out"
