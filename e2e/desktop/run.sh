#!/usr/bin/env bash
# Runs the desktop tests against a test build of the host (KESTO_AUTOMATION on, account base URL
# http://127.0.0.1:$KESTO_TEST_ACCOUNT_PORT): Xvfb, a private D-Bus session with an unlocked
# gnome-keyring, throwaway XDG folders, and a recording default handler for web and mail links.
# The test files run one after another: each starts its own account service on that port.
# Usage: e2e/desktop/run.sh KESTO_BINARY [node --test options...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
binary=$(realpath "${1:?usage: run.sh KESTO_BINARY}")
shift

tmp=$(mktemp -d /tmp/kesto-desktop.XXXXXX)
cleanup() {
  [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# -noreset: by default the server resets when its last client leaves, and a program started in
# that moment (the next test, or a probe right after a close) finds no display.
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp -noreset 5>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [[ -s $tmp/display ]] && break; sleep 0.05; done
[[ -s $tmp/display ]] || { echo "[desktop] Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(cat "$tmp/display")"
export GTK_A11Y=none NO_AT_BRIDGE=1
export KESTO_BIN="$binary" KESTO_TEST_ACCOUNT_PORT="${KESTO_TEST_ACCOUNT_PORT:-47831}"
export KESTO_TEST_AI_PORT="${KESTO_TEST_AI_PORT:-47832}"
export KESTO_RECORD_LINK="$here/record-link.sh"

"$root/host/tests/integration/with-session-bus.sh" --keyring bash -c '
  set -u
  export KESTO_OPENED_LINKS="$XDG_RUNTIME_DIR/opened-links"
  mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
  cat >"$XDG_DATA_HOME/applications/kesto-link-recorder.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Link recorder
Exec=$KESTO_RECORD_LINK %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;
NoDisplay=true
DESKTOP
  cat >"$XDG_CONFIG_HOME/mimeapps.list" <<MIME
[Default Applications]
x-scheme-handler/http=kesto-link-recorder.desktop
x-scheme-handler/https=kesto-link-recorder.desktop
x-scheme-handler/mailto=kesto-link-recorder.desktop
MIME
  # One file at a time: the tests type real keys, which go to whichever window has the focus.
  exec node --test --test-concurrency=1 "$@"
' kesto-desktop "$@" "$here/host.test.mjs" "$here/account.test.mjs" "$here/closing.test.mjs" \
  "$here/ai.test.mjs" "$here/ai-origins.test.mjs" "$here/mirror.test.mjs" "$here/file-chooser.test.mjs" \
  "$here/one-window.test.mjs" "$here/library-copy.test.mjs" "$here/window-sizes.test.mjs" \
  "$here/templates.test.mjs" "$here/data-worker.test.mjs"
