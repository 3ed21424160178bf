#!/usr/bin/env bash
# Installs the Debian package with apt-get, starts the program its desktop entry names under Xvfb
# on a throwaway home, checks that the window opens on the page with its title and class, then
# purges the package and checks that the user's data folder is left as it was.
# Prints "ok - …" or "not ok - …" for each check. Runs as root: it changes the system's packages.
# Usage: e2e/desktop/installed-package.sh PACKAGE.deb
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
deb=$(realpath "${1:?usage: installed-package.sh PACKAGE.deb}")

tmp=$(mktemp -d /tmp/kesto-package.XXXXXX)
cleanup() {
  [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Package tests of several checkouts on one machine install and remove the same package.
exec 9>/tmp/kesto-package-test.lock
flock -w 900 9 || { echo "not ok - waited too long for another package test to finish"; exit 1; }

apt=(apt-get -y -qq -o DPkg::Lock::Timeout=300)
if DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" >"$tmp/install.log" 2>&1; then
  echo "ok - apt-get installs the package"
else
  cat "$tmp/install.log"
  echo "not ok - apt-get installs the package"
  exit 1
fi

Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp -noreset 5>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [[ -s $tmp/display ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$tmp/display")" GTK_A11Y=none NO_AT_BRIDGE=1 KESTO_PACKAGE_TMP="$tmp"

"$root/host/tests/integration/with-session-bus.sh" --keyring bash -c '
  set -u
  check() {
    local name=$1
    shift
    if "$@"; then echo "ok - $name"; else echo "not ok - $name"; fi
  }
  # Polls a command for up to 60 s.
  wait_for() {
    for _ in $(seq 1 300); do "$@" && return 0; sleep 0.2; done
    return 1
  }

  entry=/usr/share/applications/com.kesto.corpus.desktop
  exec_line=$(sed -n "s/^Exec=//p" "$entry" | head -1)
  program=$(command -v "${exec_line%% *}")
  check "the desktop entry starts /usr/bin/kesto" test "$program" = /usr/bin/kesto
  check "the desktop entry names the window class" grep -qx "StartupWMClass=com.kesto.corpus" "$entry"
  icon=$(sed -n "s/^Icon=//p" "$entry")
  check "the icon theme holds the entry'"'"'s icon" test -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" \
    -a -f "/usr/share/icons/hicolor/48x48/apps/$icon.png"

  "$program" >"$KESTO_PACKAGE_TMP/kesto.log" 2>&1 &
  pid=$!
  window() { xwininfo -root -tree | grep -F "\"墨栈 v0.30.2\"" | awk "{print \$1}" | head -1; }
  has_window() { [[ -n $(window) ]]; }
  check "the window opens with the title 墨栈 v0.30.2" wait_for has_window
  class=$(xprop -id "$(window)" WM_CLASS 2>/dev/null)
  check "the window class is com.kesto.corpus" test "$class" = "WM_CLASS(STRING) = \"com.kesto.corpus\", \"com.kesto.corpus\""
  # The page seeds its settings into IndexedDB as it starts: proof that it loaded and ran.
  data="$XDG_DATA_HOME/com.kesto.corpus"
  page_database() { find "$data/webview" -path "*IndexedDB*" -name "*.sqlite3" 2>/dev/null | grep -q .; }
  check "the page runs and keeps its database in the data folder" wait_for page_database
  # The web view'"'"'s helper processes write the storage too: wait until they have ended as well.
  helpers=$(pgrep -P "$pid")
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  helpers_gone() { for p in $helpers; do kill -0 "$p" 2>/dev/null && return 1; done; return 0; }
  wait_for helpers_gone || echo "# the web view'"'"'s processes outlived the program: $helpers"

  before=$(cd "$data" && find . -type f -exec sha256sum {} + | sort)
  DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 purge kesto \
    >"$KESTO_PACKAGE_TMP/purge.log" 2>&1
  check "apt-get purges the package" test ! -e /usr/bin/kesto -a ! -e "$entry"
  after=$(cd "$data" 2>/dev/null && find . -type f -exec sha256sum {} + | sort)
  check "the data folder is left as it was" test -n "$before" -a "$before" = "$after"
  [[ $before == "$after" ]] || diff <(echo "$before") <(echo "$after") | sed "s/^/# /"
  grep -E "\[host\]|CRITICAL|ERROR" "$KESTO_PACKAGE_TMP/kesto.log" | head -5 | sed "s/^/# /"
'
# However the checks went, the package does not stay behind.
if dpkg-query -W -f='${Status}' kesto 2>/dev/null | grep -q 'install ok installed'; then
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge kesto >/dev/null 2>&1
fi
