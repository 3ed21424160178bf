#!/usr/bin/env bash
# Desktop host benchmark (not a test): under Xvfb, interleaved starts of the real host and of a
# bare WebKitGTK 6.0 window, process start → DOMContentLoaded reported through the bridge; the
# ratio real/bare as the median of 7 pairs; the stripped size of the release binary with the
# page inside; the peak RSS of the host's main process.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

echo "== bench/host: building (release binary, timing build, bare window)"
# The release binary, exactly as the run command builds it, for its size.
cmake -S . -B build/bench-host-release -DCMAKE_BUILD_TYPE=Release -DKESTO_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench-host-release -j"$jobs" >/dev/null
# The same code at the same optimisation with the test hooks compiled in: --report-ready prints
# DOMContentLoaded as it reaches the native side, then closes.
cmake -S . -B build/bench-host-timing -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -DNDEBUG" \
  -DKESTO_AUTOMATION=ON -DKESTO_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench-host-timing -j"$jobs" >/dev/null
# The same host with an empty page: separates the host's own start-up cost from the page's.
empty_page="$root/build/bench-host-empty-page"
mkdir -p "$empty_page"
printf '<!doctype html><html lang="zh-CN"><title>墨栈 v0.30.2</title></html>\n' >"$empty_page/index.html"
cmake -S . -B build/bench-host-empty -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -DNDEBUG" \
  -DKESTO_AUTOMATION=ON -DKESTO_BUILD_TESTS=OFF -DKESTO_PAGE_DIST="$empty_page" >/dev/null
cmake --build build/bench-host-empty -j"$jobs" >/dev/null
cmake -S bench/host -B build/bench-host-tools >/dev/null
cmake --build build/bench-host-tools -j"$jobs" >/dev/null

stripped=$(mktemp /tmp/kesto-stripped.XXXXXX)
strip -o "$stripped" build/bench-host-release/kesto
size=$(stat -c %s "$stripped")
rm -f "$stripped"

tmp=$(mktemp -d /tmp/kesto-bench.XXXXXX)
cleanup() {
  [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [[ -s $tmp/display ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$tmp/display")" GTK_A11Y=none NO_AT_BRIDGE=1
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache"
export XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p -m 700 "$tmp/home" "$tmp/run"

echo "== bench/host: start-up with the real page, 7 interleaved pairs (plus one warm-up start each)"
dbus-run-session -- build/bench-host-tools/kesto-bench-harness 7 \
  "$root/build/bench-host-timing/kesto" --report-ready -- "$root/build/bench-host-tools/kesto-bare-window" 2>/dev/null
echo "== bench/host: the host's own share: the same host with an empty page, 7 interleaved pairs"
dbus-run-session -- build/bench-host-tools/kesto-bench-harness 7 \
  "$root/build/bench-host-empty/kesto" --report-ready -- "$root/build/bench-host-tools/kesto-bare-window" 2>/dev/null
awk -v b="$size" 'BEGIN { printf "stripped release binary with the page inside: %d bytes (%.2f MB; goal ≤ 3 MB)\n", b, b / 1048576 }'
