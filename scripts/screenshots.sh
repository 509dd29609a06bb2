#!/usr/bin/env bash
# Pictures of the user interface for people to look at, one PNG per view, into the folder given
# (default build/screenshots):
#   tour-*.png   the module's real views and dialogs, fed by stand-ins of the view models, walked
#                through by yarvik_screenshots: connect and login overlays, the main screen during
#                a flight with messages, the alert, close confirmation, ATIS and station popups,
#                network connect, Kiv change, test aircraft, messages and chat list, nearby ATC and
#                its actions, quick tuning, flight plan (filed and not), profile, settings, update
#                and disconnect popups, the TCAS window with traffic, and the second instance's
#                window; then the whole screen with the TCAS window beside the main window, a
#                drop-down open, the Kiv change confirmed in the log, the D-ATIS blink, the main
#                screen at its minimum width, the flight-plan link, the update notice's Markdown,
#                the named nearby-ATC actions, the empty ATC station box, the settings-file notice,
#                and in a 1600 x 1000 window the main screen, the flight plan popup and the settings
#                popup with a drop-down open (popups grow with the window like the main screen);
#   autounicom-*.png the Auto UNICOM window on each of its pages, drawn by its views test at the
#                window's first size and (-minimum) at its minimum size;
#   program-*.png the real program in a live session of the run command's demo (scripts/run.sh): the
#                plugin in the headless host flying the demo scenario, the demo web API, network and
#                voice server, and yarvik logged in with the demo account and connected to the demo
#                network through its network connect popup: the login, the main screen offline and
#                online (the tower's private message), the network connect popup as the run fills it in,
#                nearby ATC with the tower's actions, COM1 on the tower receiving its recorded
#                transmission, the main screen (program-main-screen.png, the README's picture: online,
#                the tower on COM1 receiving, a few lines in the log), messages, the settings popup
#                naming the push-to-talk key the plugin told it, the Auto UNICOM window of the filed
#                flight plan, the TCAS window with the traffic and the converging aircraft, and the
#                whole screen with the three windows side by side (program-windows.png), as the X
#                screen shows them.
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
cmake --build "$build" -j4 --target yarvik yarvik_screenshots yarvik_autounicom_views_test standin_host libvembrel_xpl_400 \
  network_server voice_server ts2_server

run=$build/screenshots-run
rm -rf "$run" "$out"
mkdir -p "$out"
# A runtime folder of its own: Qt asks for one, and the demo's plugin finds no sound server there, so the
# pictures are made in silence.
mkdir -p -m 700 "$run/xdg"
export XDG_RUNTIME_DIR=$run/xdg
xvfb_pid= demo_pid= yarvik_pid=
stop() {
  # The run command stops every process of its demo when it is asked to end.
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && { wait "$demo_pid" 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true; }
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM

# The tests' choice of a loopback port (below the range the kernel gives outgoing connections).
free_port() { python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import child_processes; print(child_processes.free_port())' "$root/tests/suite"; }
# A value the run command sets (its demo account, say).
demo_value() { sed -n "s/^$1=//p" "$root/scripts/run.sh" | head -1; }
# wait_until SECONDS WHAT COMMAND...: runs the command until it succeeds; gives up after SECONDS.
wait_until() {
  local limit=$((SECONDS + $1)) what=$2
  shift 2
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $limit ] || { tail -n 20 "$run/demo.log" 2>/dev/null; echo "timed out waiting for $what"; exit 1; }
    sleep 0.2
  done
}
# yarvik's main window (600 x 760), by its title.
main_window() {
  local w
  for w in $(xdotool search --onlyvisible --name "^ZARN Pilot Client" 2>/dev/null); do
    xdotool getwindowgeometry "$w" | grep -q "Geometry: 600x760" && { echo "$w"; return 0; }
  done
  return 1
}
# yarvik's output in the run's folder.
ui_log=$run/demo/logs/yarvik.out
# Whether the plugin's latest voice status, as yarvik logs it, has COM1 receiving.
last_voice_status_receiving() { grep "Received Voice Status" "$ui_log" | tail -n 1 | grep -q "receiving QList(true"; }
not_receiving() { ! last_voice_status_receiving; }
# A click at a point of yarvik's main window.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
shoot() { "$build/tests/yarvik/views/yarvik_screenshots" --screen "$out/program-$1.png" "$window"; }

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1680x900x24 3>"$run/display" 2>"$run/xvfb.err" &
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

# 3. The real program in a live session of the run command's demo (scripts/run.sh on this build): the
#    plugin in the headless host flying the demo scenario, the demo web API, network and voice server,
#    and yarvik on this X server. It is driven as a pilot would with clicks and keys: the demo account's
#    password typed in, CONNECT in the network connect popup (its callsign, aircraft, server and port are
#    filled in by the run), COM1 tuned to the tower from the nearby ATC list, the airport's METAR asked
#    for, the Auto UNICOM and TCAS windows opened.
ui_link_port=$(free_port) network_port=$(free_port)
echo "Starting the run command's demo (log: $run/demo.log)"
RUN_BUILD_DIR=$build RUN_DIR=$run/demo RUN_SECONDS=900 RUN_UI_LINK_PORT=$ui_link_port RUN_NETWORK_PORT=$network_port \
  RUN_DEMO_MESSAGE_SECONDS=5 RUN_DEMO_TRANSMISSION_SECONDS=10 bash "$root/scripts/run.sh" >"$run/demo.log" 2>&1 &
demo_pid=$!
wait_until 60 "the run command to start the plugin" grep -q "Starting the plugin in the headless host" "$run/demo.log"
host_started=$SECONDS
wait_until 60 "the run command to start yarvik" grep -q "Starting the user-interface program" "$run/demo.log"
started=$(date +%s%N)
deadline=$((SECONDS + 60))
until window=$(main_window) && [ -n "$window" ]; do
  kill -0 "$demo_pid" 2>/dev/null || { cat "$run/demo.log"; echo "the run command stopped"; exit 1; }
  [ $SECONDS -lt $deadline ] || { cat "$run/demo.log"; echo "yarvik showed no window"; exit 1; }
  sleep 0.02
done
shown=$(date +%s%N)
echo "yarvik: start-up to its first window $(( (shown - started) / 1000000 )) ms"
yarvik_pid=$(cat "$run/demo/ui.pid" 2>/dev/null || true)

# The login overlay once the plugin is connected; the password typed, then LOGIN.
wait_until 60 "yarvik to connect to the plugin" grep -q "connection state: ESTABLISHED" "$ui_log"
sleep 1  # let the overlay draw
shoot first-window
click 300 365  # the password field
xdotool type --delay 20 "$(demo_value demo_password)"
click 300 445  # LOGIN
wait_until 60 "the demo account to log in" grep -q "permissions/all" "$run/demo/web-api/requests.jsonl"
sleep 2  # let the main screen draw the plugin's first reports
shoot offline

# The network connect popup with the demo server and its port, as the run filled them in; then CONNECT.
click 82 673  # OFFLINE
sleep 2  # the popup opens and loads the server list
shoot network-connect
click 300 642  # CONNECT
wait_until 60 "the network login" grep -q "TVL101" "$run/demo/network.log"
sleep 8  # the traffic, the ATC list and the tower's private message come in
shoot online

# The tower in the nearby ATC list with its actions; COM1 tuned to it, it is heard.
click 228 673  # ATC
sleep 1.5
click 476 236  # the tower's actions
sleep 1.5
shoot nearby-atc
click 463 370  # TUNE COM 1 (the menu opens below the tower's row, at its right end)
wait_until 60 "the tower's transmission on COM1" last_voice_status_receiving
sleep 0.5
shoot tower-on-com1
# The airport's METAR into the log, as a pilot asks for it; then the main screen as the README shows it.
click 225 363  # the message field
xdotool type --delay 20 ".metar EDDM"
xdotool key Return
wait_until 30 "the METAR in the log" grep -q "Recv Active Freq Message: EDDM " "$ui_log"
sleep 1.5
# While the tower's next transmission comes in.
wait_until 60 "the tower's transmission to end" not_receiving
wait_until 60 "the tower's next transmission on COM1" last_voice_status_receiving
sleep 0.5
shoot main-screen
click 372 673  # MSG
sleep 1.5
shoot messages
xdotool key Escape
sleep 1

# The settings popup names the push-to-talk key from the start.
click 517 673  # SETTINGS
sleep 1.5
shoot settings
xdotool key Escape
sleep 1

# The Auto UNICOM window of the filed flight plan (AU): it opens beside the main window.
click 552 367  # AU
wait_until 20 "the Auto UNICOM window" xdotool search --onlyvisible --name "^Auto UNICOM$"
unicom=$(xdotool search --onlyvisible --name "^Auto UNICOM$" | head -1)
sleep 1.5
"$build/tests/yarvik/views/yarvik_screenshots" --screen "$out/program-autounicom.png" "$unicom"

# The TCAS window in TA mode once the own aircraft is airborne (the demo flight takes off 125 s into
# the run), the converging aircraft near it.
airborne=$((host_started + 140 - SECONDS))
[ "$airborne" -le 0 ] || sleep "$airborne"
click 82 722  # TCAS
wait_until 20 "the TCAS window" xdotool search --onlyvisible --name "^TCAS$"
tcas=$(xdotool search --onlyvisible --name "^TCAS$" | head -1)
xdotool mousemove --window "$tcas" 47 415 click 1  # STBY: to TA
sleep 0.5
xdotool mousemove --window "$tcas" 30 23 click 1  # "-": the traffic is near, a shorter range
sleep 15
"$build/tests/yarvik/views/yarvik_screenshots" --screen "$out/program-tcas.png" "$tcas"
# The whole screen: the TCAS window opened clear of the main and the Auto UNICOM window.
"$build/tests/yarvik/views/yarvik_screenshots" --screen "$out/program-windows.png"
if [ -n "$yarvik_pid" ]; then
  echo "yarvik: resident memory $(awk '/VmRSS/ {print $2, $3}' "/proc/$yarvik_pid/status")"
fi

echo "Pictures in $out:"
ls "$out"
