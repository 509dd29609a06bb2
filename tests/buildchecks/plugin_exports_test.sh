#!/usr/bin/env bash
# A plugin file shows the simulator its five entry points and nothing else (no asio statics, no
# guard variables, no error categories a host's other libraries could bind to).
# usage: plugin_exports_test.sh <plugin file>...
set -euo pipefail
expected=$(printf '%s\n' XPluginDisable XPluginEnable XPluginReceiveMessage XPluginStart XPluginStop)
status=0
for plugin in "$@"; do
  exported=$(nm -D --defined-only "$plugin" | awk '{print $NF}' | sort)
  if [[ "$exported" != "$expected" ]]; then
    echo "FAIL: $(basename "$plugin") exports (< expected, > found):"
    diff <(echo "$expected") <(echo "$exported") || true
    status=1
  fi
done
exit $status
