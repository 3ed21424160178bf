#!/usr/bin/env bash
# Debian package tests: builds the package from the release build (scripts/package.sh, which
# reuses build/host), validates what it ships (desktop-file-validate, appstreamcli, lintian),
# then installs it, starts the program under Xvfb and removes it again
# (e2e/desktop/installed-package.sh). Leaves "<passed> <failed>" in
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
deb=$(bash scripts/package.sh 2>>"$log" | tee -a "$log" | tail -1)
if [[ ! -f $deb ]]; then
  tail -30 "$log"
  failed=$((failed + 1))
  finish
fi
passed=$((passed + 1))
echo "ok - $deb ($(stat -c %s "$deb") bytes)"

shipped=$(mktemp -d /tmp/kesto-deb.XXXXXX)
trap 'rm -rf "$shipped"' EXIT
dpkg-deb -x "$deb" "$shipped"
echo "== package: validate"
check "desktop-file-validate: the desktop entry" \
  desktop-file-validate "$shipped/usr/share/applications/com.kesto.corpus.desktop"
check "appstreamcli validate: the AppStream metainfo" \
  appstreamcli validate --no-net "$shipped/usr/share/metainfo/com.kesto.corpus.metainfo.xml"
# lintian says it would rather not run as root; the package is checked all the same.
check "lintian: no errors" bash -c 'lintian --fail-on error "$1" 2>&1 | grep -v "running with root privileges"; exit "${PIPESTATUS[0]}"' \
  lintian "$deb"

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
