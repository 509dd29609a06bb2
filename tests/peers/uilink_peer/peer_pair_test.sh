#!/usr/bin/env bash
# Two uilink_peer processes against each other on 127.0.0.1 (an ephemeral port): the user
# interface's end authenticates, pings and sends a few messages; the plugin's end answers and
# sends a station list and a datum. Then the same with a wrong key.
#   peer_pair_test.sh PATH_TO_UILINK_PEER
set -euo pipefail
peer=$1
work=$(mktemp -d)
listener_pid=
cleanup() {
  [ -n "$listener_pid" ] && kill "$listener_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.out "$work"/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# Starts the plugin's end; sets listener_pid and port.
start_listener() {
  local name=$1
  rm -f "$work/port"
  "$peer" --listen --address 127.0.0.1 --port 0 --port-file "$work/port" --once --timeout 30 \
    --send '@wait CL_AUTHENTICATION' \
    --send 'SV_ATC_LIST EDDF_TWR 122800 5 X 4 1234567 12' \
    --send 'DATUM_RADIO_DATA 1 122800 ""' \
    </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  listener_pid=$!
  local deadline=$((SECONDS + 20))
  until [ -s "$work/port" ]; do
    kill -0 "$listener_pid" 2>/dev/null || fail "listener ended early"
    [ $SECONDS -lt $deadline ] || fail "listener did not report its port"
    sleep 0.05
  done
  port=$(cat "$work/port")
}

wait_listener() {
  wait "$listener_pid" || fail "listener exited with status $?"
  listener_pid=
}

expect_line() {  # file, extended regular expression for a whole line
  grep -Eq -- "^$2\$" "$1" || fail "no line matching '$2' in $1"
}

# 1. The right key.
start_listener plugin
"$peer" --connect 127.0.0.1 --port "$port" --timeout 20 >"$work/ui.out" 2>"$work/ui.err" <<'LINES' || fail "ui peer exited with status $?"
@wait SV_AUTHENTICATION_RESPONSE
@wait SV_ATC_LIST
@wait DATUM
CL_PING
@wait CL_PONG
CL_TEXT_MESSAGE @ "hello there"
CL_RADIO_TUNE_FREQ 1 122800
DATUM_ZARN_CREDENTIALS ZRN1 123 s3cr3t "Jane Doe" B738 0 0 0 127.0.0.1 6809
@quit
LINES
wait_listener

expect_line "$work/ui.out" '@CONNECTED 1'
expect_line "$work/ui.out" 'SV_AUTHENTICATION_RESPONSE 1 1\.13\.0\.32 6'
expect_line "$work/ui.out" 'SV_ATC_LIST EDDF_TWR 122800 5 X 4 1234567 12'
expect_line "$work/ui.out" 'DATUM DATUM_RADIO_DATA 1\|122800\|'
expect_line "$work/ui.out" 'CL_PONG [0-9]{10,}'
expect_line "$work/plugin.out" '@LISTENING 127\.0\.0\.1 [0-9]+'
expect_line "$work/plugin.out" 'CL_AUTHENTICATION <key-ok>'
expect_line "$work/plugin.out" 'CL_PING [0-9]{10,}'
expect_line "$work/plugin.out" 'CL_TEXT_MESSAGE @ "hello there"'
expect_line "$work/plugin.out" 'CL_RADIO_TUNE_FREQ 1 122800'
expect_line "$work/plugin.out" 'DATUM DATUM_ZARN_CREDENTIALS "ZRN1\|123\|<hidden>\|Jane Doe\|B738\|0\|0\|0\|127\.0\.0\.1\|6809"'
expect_line "$work/plugin.out" '@DISCONNECTED 1'
if grep -q s3cr3t "$work/plugin.out" "$work/plugin.err"; then fail "the password was printed"; fi

# 2. A wrong key is refused, and the connection stays up for pings.
start_listener plugin2
"$peer" --connect 127.0.0.1 --port "$port" --key XyZw --timeout 20 >"$work/ui2.out" 2>"$work/ui2.err" <<'LINES' || fail "ui peer exited with status $?"
@wait SV_AUTHENTICATION_RESPONSE
CL_PING
@wait CL_PONG
@quit
LINES
wait_listener
expect_line "$work/ui2.out" 'SV_AUTHENTICATION_RESPONSE 0 1\.13\.0\.32 6'
expect_line "$work/plugin2.out" 'CL_AUTHENTICATION <key-wrong>'
if grep -q XyZw "$work/plugin2.out" "$work/plugin2.err"; then fail "the key was printed"; fi

# 3. A line the peer cannot send is refused with status 2; nothing else to connect to gives 1.
start_listener plugin3
set +e
"$peer" --connect 127.0.0.1 --port "$port" --timeout 20 --send 'CL_RADIO_TUNE_FREQ one 2' \
  </dev/null >"$work/ui3.out" 2>"$work/ui3.err"
status=$?
set -e
[ "$status" -eq 2 ] || fail "a bad line gave status $status, not 2"
wait_listener
set +e
"$peer" --connect 127.0.0.1 --port "$port" --timeout 20 </dev/null >"$work/ui4.out" 2>"$work/ui4.err"
status=$?
set -e
[ "$status" -eq 1 ] || fail "a refused connection gave status $status, not 1"
expect_line "$work/ui4.out" '@ERROR Failed to connect: .*'
echo "uilink_peer pair: all checks passed"
