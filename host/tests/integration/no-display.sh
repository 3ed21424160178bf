#!/usr/bin/env bash
# Without any display the program must say so on stderr and exit non-zero, not hang or crash.
set -u
binary=${1:?usage: no-display.sh KESTO_BINARY}
data=$(mktemp -d /tmp/kesto-nodisplay.XXXXXX)
err=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$data" timeout 30 "$binary" 2>&1 >/dev/null)
status=$?
rm -rf "$data"
echo "exit status $status; stderr: $err"
[[ $status -ne 0 && $status -ne 124 && $status -lt 128 && $err == *"[host] cannot open a window: no display"* ]]
