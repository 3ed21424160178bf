#!/usr/bin/env bash
# Debian package tests: builds the packages from the release build (scripts/package.sh, which
# reuses build/host), validates what they ship (desktop-file-validate, appstreamcli, lintian,
# systemd-analyze), then installs the sync service's package, runs the installed binary on a
# loopback port and removes it again, and installs the desktop package, starts the program under
# Xvfb and removes it again (e2e/desktop/installed-package.sh). Leaves "<passed> <failed>" in
# $KESTO_TEST_RESULTS/package.counts.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
results=${KESTO_TEST_RESULTS:-$root/build/test-results}
mkdir -p "$results"
log="$results/package.log"
: >"$log"

passed=0
failed=0
finish() {
  echo "$passed $failed" >"$results/package.counts"
  echo "package: $passed passed, $failed failed"
  [[ $failed -eq 0 && $passed -gt 0 ]]
  exit
}
# Runs a check with its output in the log; warnings and errors are shown either way.
check() {
  local name=$1
  shift
  echo "== $name" >>"$log"
  local out
  out=$("$@" 2>&1)
  local status=$?
  echo "$out" >>"$log"
  grep -E "^(E|W): |warning|error" <<<"$out" | sed 's/^/  /'
  if ((status == 0)); then
    echo "ok - $name"
    passed=$((passed + 1))
  else
    echo "not ok - $name"
    failed=$((failed + 1))
  fi
}

echo "== package: build (release build → CPack)"
built=$(bash scripts/package.sh 2>>"$log" | tee -a "$log")
deb=$(tail -1 <<<"$built")
sync_deb=$(grep -E '^build/package/kesto-sync_[^/]*\.deb$' <<<"$built" | tail -1)
if [[ ! -f $deb ]]; then
  tail -30 "$log"
  failed=$((failed + 1))
  finish
fi
passed=$((passed + 1))
echo "ok - $deb ($(stat -c %s "$deb") bytes)"

shipped=$(mktemp -d /tmp/kesto-deb.XXXXXX)
sync_shipped=$(mktemp -d /tmp/kesto-sync-deb.XXXXXX)
trap 'rm -rf "$shipped" "$sync_shipped"' EXIT
dpkg-deb -x "$deb" "$shipped"
echo "== package: validate"
check "desktop-file-validate: the desktop entry" \
  desktop-file-validate "$shipped/usr/share/applications/com.kesto.corpus.desktop"
check "appstreamcli validate: the AppStream metainfo" \
  appstreamcli validate --no-net "$shipped/usr/share/metainfo/com.kesto.corpus.metainfo.xml"
# lintian says it would rather not run as root; the package is checked all the same.
check "lintian: no errors" bash -c 'lintian --fail-on error "$1" 2>&1 | grep -v "running with root privileges"; exit "${PIPESTATUS[0]}"' \
  lintian "$deb"

# Installs the sync service's package, runs the installed binary as the unit would (without
# systemd: this machine may not run it) on a free loopback port with a scratch database, stops it
# with TERM, then removes and purges the package. Prints "ok - …" or "not ok - …" for each check.
# Run it in a subshell: its variables are the trap's, not locals the trap would outlive.
sync_package_run() {
  pid=
  deb=$(realpath "$1")
  tmp=$(mktemp -d /tmp/kesto-sync-package.XXXXXX)
  # shellcheck disable=SC2317 # called by the trap
  cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 purge kesto-sync >/dev/null 2>&1
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  # Package tests of several checkouts on one machine install and remove the same packages.
  exec 9>/tmp/kesto-package-test.lock
  flock -w 900 9 || { echo "not ok - waited too long for another package test to finish"; return; }
  t() {
    local name=$1
    shift
    if "$@"; then echo "ok - $name"; else echo "not ok - $name"; fi
  }
  # A plain HTTP/1.1 GET through bash's /dev/tcp: prints the status line, the headers and the body.
  http_get() {
    local fd
    exec {fd}<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$2" "$1" >&"$fd"
    timeout 10 cat <&"$fd"
    exec {fd}>&-
  }
  local apt=(apt-get -y -qq -o DPkg::Lock::Timeout=300)
  if DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" >"$tmp/install.log" 2>&1; then
    echo "ok - apt-get installs the sync package"
  else
    cat "$tmp/install.log"
    echo "not ok - apt-get installs the sync package"
    return
  fi
  local unit=/usr/lib/systemd/system/kesto-sync.service
  t "systemd-analyze verify: the installed unit, its program and its manual page" \
    bash -c '! systemd-analyze verify "$1" 2>&1 | grep .' verify "$unit"
  t "man finds kesto-sync(8)" test "$(man -w 8 kesto-sync)" = /usr/share/man/man8/kesto-sync.8.gz
  local version
  version=$(/usr/bin/kesto-sync --version 2>&1)
  t "kesto-sync --version names the package's version ($version)" grep -qF "$2" <<<"$version"

  # The environment is emptied as under systemd, so a KESTO_* variable of this shell cannot leak in.
  env -i PATH=/usr/bin:/bin /usr/bin/kesto-sync --host 127.0.0.1 --port 0 \
    --data "$tmp/data/account.sqlite" >"$tmp/sync.log" 2>&1 &
  pid=$!
  local port=
  for _ in $(seq 1 100); do
    port=$(sed -n 's|^\[kesto-sync\] listening on http://127\.0\.0\.1:\([0-9]*\) .*|\1|p' "$tmp/sync.log")
    [[ -n $port ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $port ]]; then
    cat "$tmp/sync.log"
    echo "not ok - the installed kesto-sync serves on a free loopback port"
    return
  fi
  echo "ok - the installed kesto-sync serves on a free loopback port ($port)"
  local answer
  answer=$(http_get "$port" /healthz | tr -d '\r')
  t "GET /healthz answers 200" grep -q '^HTTP/1\.1 200 ' <<<"$answer"
  t "GET /healthz says the service is up" grep -qF '{"success":true,"data":{"ok":true}}' <<<"$answer"
  t "the log has one line for the request" grep -qE '^\[kesto-sync\] GET /healthz 200 [0-9]+ms$' "$tmp/sync.log"
  kill -TERM "$pid"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  local status=none
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    pid=
  fi
  t "TERM stops it within 10 s with status 0 (got $status)" test "$status" = 0
  t "the database file and its folder were created" test -s "$tmp/data/account.sqlite"

  DEBIAN_FRONTEND=noninteractive "${apt[@]}" remove kesto-sync >"$tmp/remove.log" 2>&1
  t "apt-get removes the program, the unit and the manual page" \
    test ! -e /usr/bin/kesto-sync -a ! -e "$unit" -a ! -e /usr/share/man/man8/kesto-sync.8.gz
  t "removing keeps the settings file /etc/default/kesto-sync" test -f /etc/default/kesto-sync
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge kesto-sync >"$tmp/purge.log" 2>&1
  t "purging deletes the settings file" test ! -e /etc/default/kesto-sync
}

echo "== package: the sync service's package"
if [[ -f $sync_deb ]]; then
  passed=$((passed + 1))
  echo "ok - $sync_deb ($(stat -c %s "$sync_deb") bytes)"
  dpkg-deb -x "$sync_deb" "$sync_shipped"
  check "lintian: no errors in the sync package" bash -c 'lintian --fail-on error "$1" 2>&1 | grep -v "running with root privileges"; exit "${PIPESTATUS[0]}"' \
    lintian "$sync_deb"
  check "the sync package holds the program, the unit, the settings file and the manual page" \
    test -x "$sync_shipped/usr/bin/kesto-sync" -a -f "$sync_shipped/usr/lib/systemd/system/kesto-sync.service" \
    -a -f "$sync_shipped/etc/default/kesto-sync" -a -f "$sync_shipped/usr/share/man/man8/kesto-sync.8.gz"
  check "the settings file is a conffile" bash -c 'dpkg-deb --ctrl-tarfile "$1" | tar -xO ./conffiles | grep -qx /etc/default/kesto-sync' \
    conffiles "$sync_deb"
  check "the sync package needs neither GTK nor WebKit" \
    bash -c '! dpkg-deb -f "$1" Depends | grep -Eiq "gtk|webkit|mesa"' depends "$sync_deb"
  check "the desktop package leaves the service to the sync package" \
    bash -c '! dpkg-deb -c "$1" | grep -q kesto-sync' contents "$deb"
  check "groff: the manual page renders without warnings" \
    bash -c '! zcat "$1" | groff -man -Tutf8 -ww -z 2>&1 | grep .' groff "$sync_shipped/usr/share/man/man8/kesto-sync.8.gz"
  # Exposure 0.0–10.0 as systemd-analyze prints it; the threshold is in tenths.
  check "systemd-analyze security: the unit's exposure is at most 2.0" \
    systemd-analyze security --offline=yes --threshold=20 "$sync_shipped/usr/lib/systemd/system/kesto-sync.service"

  echo "== package: install the sync service, run it, remove it"
  version=$(sed -n 's/^project(kesto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  # A subshell of its own: its trap purges the package and its lock is let go when it ends.
  run=$( (sync_package_run "$sync_deb" "$version") 2>>"$log")
  echo "$run" | tee -a "$log" | grep -E "^(not )?ok - |^# "
  run_passed=$(grep -c "^ok - " <<<"$run")
  run_failed=$(grep -c "^not ok - " <<<"$run")
  passed=$((passed + run_passed))
  failed=$((failed + run_failed))
  # The installed service must have been started and stopped, not skipped.
  grep -q "^ok - TERM stops it" <<<"$run" || ((run_failed > 0)) || failed=$((failed + 1))
else
  echo "not ok - scripts/package.sh builds the sync service's package (build/package/kesto-sync_*.deb)"
  failed=$((failed + 1))
fi

echo "== package: install, start, remove"
run=$(timeout 600 e2e/desktop/installed-package.sh "$deb" 2>>"$log")
echo "$run" | tee -a "$log" | grep -E "^(not )?ok - |^# "
run_passed=$(grep -c "^ok - " <<<"$run")
run_failed=$(grep -c "^not ok - " <<<"$run")
passed=$((passed + run_passed))
failed=$((failed + run_failed))
# The installed program must have been started and checked, not skipped.
grep -q "^ok - the window class is com.kesto.corpus" <<<"$run" || ((run_failed > 0)) || failed=$((failed + 1))
finish
