#!/usr/bin/env bash
# Pictures of the user interface for people to look at, one PNG per view, into the folder given
# (default build/screenshots):
#   tour-*.png   the module's real views and dialogs, fed by stand-ins of the view models, walked
#                through by yarvik_screenshots: connect and login overlays, the main screen during
#                a flight with messages, the alert, close confirmation, ATIS and station popups,
#                network connect, Kiv change, test aircraft, messages and chat list, nearby ATC and
#                its actions, quick tuning, flight plan (filed and not), profile, settings, update
#                and disconnect popups, the TCAS window with traffic, and the second instance's
#                window;
#   autounicom-*.png the Auto UNICOM window on each of its pages, drawn by its views test;
#   program-*.png the real program: the plugin in the headless host flying the demo scenario, the
#                test web API, and yarvik connected to the plugin and logged in, its window as the X
#                screen shows it.
# Everything runs on an X server of its own (Xvfb -noreset, display chosen by Xvfb). Also prints
# the program's start-up time to its first window and its resident memory (figures only).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-build/screenshots}")
# SCREENSHOTS_BUILD names another build tree to use as it is configured (an ASan one, say).
build=$(realpath -m "${SCREENSHOTS_BUILD:-$root/build/screenshots-build}")

bash scripts/setup.sh
[ -f "$build/CMakeCache.txt" ] || cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target yarvik yarvik_screenshots yarvik_autounicom_views_test standin_host libvembrel_xpl_400

run=$build/screenshots-run
rm -rf "$run" "$out"
mkdir -p "$run/ui" "$run/config/ReradErovod" "$out"
xvfb_pid= host_pid= ui_pid= yarvik_pid= web_pid=
stop() {
  for pid in "$yarvik_pid" "$ui_pid" "$web_pid" "$host_pid" "$xvfb_pid"; do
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

# 2. The Auto UNICOM window's pages, as its views test draws them.
mkdir -p "$run/autounicom"
# Offscreen, as in its test run: its keyboard cases need no window focus there.
YARVIK_SCREENSHOT_DIR="$run/autounicom" QT_QPA_PLATFORM=offscreen \
  "$build/tests/yarvik/autounicom/views/yarvik_autounicom_views_test" \
  -input "$root/tests/yarvik/autounicom/views/tst_autoUnicomWindow.qml" >"$run/autounicom.log" 2>&1 \
  || { cat "$run/autounicom.log"; echo "the Auto UNICOM window's test failed"; exit 1; }
for picture in "$run"/autounicom/*.png; do
  cp "$picture" "$out/"
done

# 3. The real program against the plugin in the headless host.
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

# The organisation's web API played by the test web API, with one pilot whose stored login the
# program uses at start.
python3 - "$root/tests/peers/web_api/fixture.json" "$run/fixture.json" <<'PY'
import json, sys
fixture = json.load(open(sys.argv[1]))
fixture["accounts"][0]["password"] = "screenshots"
json.dump(fixture, open(sys.argv[2], "w"))
PY
python3 "$root/tests/peers/web_api/web_api.py" --certs "$run/certs" --port 0 --port-file "$run/web.port" \
  --fixture "$run/fixture.json" --log "$run/web.log" >"$run/web.out" 2>&1 </dev/null &
web_pid=$!
deadline=$((SECONDS + 30))
until [ -s "$run/web.port" ]; do
  kill -0 "$web_pid" 2>/dev/null && [ $SECONDS -lt $deadline ] || { cat "$run/web.out"; echo "the test web API did not start"; exit 1; }
  sleep 0.1
done
web_port=$(cut -d' ' -f1 "$run/web.port")
read -r client_id client_secret vid < <(python3 -c '
import json, sys
f = json.load(open(sys.argv[1]))
print(f["client_id"], f["client_secret"], f["accounts"][0]["vid"])' "$run/fixture.json")

cat > "$run/config/ReradErovod/ZARN Pilot Client.conf" <<CONF
[trevak]
address=127.0.0.1
port=4827

[network]
user_id=$vid
password=screenshots
callsign=DLH4AB

[web]
api_url=https://127.0.0.1:$web_port
ca_file=$run/certs/ca.pem
client_id=$client_id
client_secret=$client_secret
CONF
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

"$build/tests/yarvik/views/yarvik_screenshots" --screen "$out/program-first-window.png" "$window"
# The program connects to the plugin and logs the pilot in by itself; the main screen follows.
deadline=$((SECONDS + 30))
until grep -q "permissions/all" "$run/web.log" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || break
  sleep 0.2
done
sleep 1  # let the main screen draw the plugin's first reports
"$build/tests/yarvik/views/yarvik_screenshots" --screen "$out/program-main-screen.png" "$window"
if [ -n "$yarvik_pid" ]; then
  echo "yarvik: resident memory $(awk '/VmRSS/ {print $2, $3}' "/proc/$yarvik_pid/status")"
fi

echo "Pictures in $out:"
ls "$out"
