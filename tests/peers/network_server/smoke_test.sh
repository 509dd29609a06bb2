#!/usr/bin/env bash
# The test network server as a program: it listens on 127.0.0.1, challenges a login, answers a
# ping and prints every line it receives.
#   smoke_test.sh PATH_TO_NETWORK_SERVER
set -euo pipefail
server=$1
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/in"
"$server" --port 0 <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"
deadline=$((SECONDS + 20))
until grep -q 'listening on' "$work/out" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || { echo "FAIL: no listening line"; cat "$work/err"; exit 1; }
  sleep 0.05
done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/out")
exec 4<>"/dev/tcp/127.0.0.1/$port"
printf '#APABC123:SERVER:123456:pw:11:B:17:Test Pilot\n' >&4
read -r -t 10 reply <&4 || { echo "FAIL: no challenge"; exit 1; }
case "$reply" in
  '!SSERVER:ABC123:'*) ;;
  *) echo "FAIL: unexpected reply: $reply"; exit 1 ;;
esac
printf '$PIABC123:SERVER:1\n' >&4
# The server answers a client's ping.
read -r -t 10 pong <&4 || { echo "FAIL: no pong"; exit 1; }
[ "$pong" = '$POSERVER:ABC123:1' ] || { echo "FAIL: unexpected pong: $pong"; exit 1; }
deadline=$((SECONDS + 10))
until grep -q 'PIABC123:SERVER:1' "$work/out"; do
  [ $SECONDS -lt $deadline ] || { echo "FAIL: line not printed"; cat "$work/out"; exit 1; }
  sleep 0.05
done
# A line typed on standard input goes to the client.
printf '#TMSERVER:ABC123:hello\n' >&3
read -r -t 10 typed <&4 || { echo "FAIL: typed line not sent"; exit 1; }
[ "$typed" = '#TMSERVER:ABC123:hello' ] || { echo "FAIL: got $typed"; exit 1; }
exec 4>&- 3>&-
wait "$pid"
pid=
echo PASS
