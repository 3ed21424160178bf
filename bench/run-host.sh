#!/usr/bin/env bash
# Desktop host benchmark (not a test): under Xvfb, interleaved starts of the real host and of a
# bare WebKitGTK 6.0 window, median of 7 pairs each:
#   - process start → DOMContentLoaded (reported through the bridge) against the bare window's;
#   - process start → first usable screen (bench/lib/usable.mjs: the composer beside the list, or
#     the empty state's working "新建对话"), for an empty library and for a returning user with
#     one conversation, against the bare window's start → DOMContentLoaded (goal ≤ 1.3);
#   - the floor of that last figure: the same host and library with a page that only reads the
#     conversations and has React draw a row each beside a CodeMirror editor (bench/host/floor-page);
#   - the host's own share: the same host with an empty page, to DOMContentLoaded;
#   - where the returning user's start goes: the script parsing and bytecode compiling that
#     JavaScriptCore reports for the real page and for the floor page (median of 3 starts each).
# Also the stripped size of the release binary with the page inside and the peak RSS of the host's
# main process. Expects page/dist and build/harness to be built (bench/run.sh does that).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
source bench/lib/desktop.sh

echo "== bench/host: building (release binary, timing builds, bare window)"
# The release binary, exactly as the run command builds it, for its size.
cmake -S . -B build/bench-host-release -DCMAKE_BUILD_TYPE=Release -DKESTO_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench-host-release -j"$jobs" >/dev/null
# The same code at the same optimisation with the test hooks compiled in (page/dist inside).
build_bench_hosts
# The same host with an empty page: separates the host's own start-up cost from the page's.
empty_page="$root/build/bench-host-empty-page"
mkdir -p "$empty_page"
printf '<!doctype html><html lang="zh-CN"><title>墨栈 v0.30.2</title></html>\n' >"$empty_page/index.html"
cmake -S . -B build/bench-host-empty "${bench_host_flags[@]}" -DKESTO_PAGE_DIST="$empty_page" >/dev/null
cmake --build build/bench-host-empty -j"$jobs" >/dev/null
# The same host with the floor page.
npx vite build -c bench/host/floor-page/vite.config.ts --logLevel warn >/dev/null
cmake -S . -B build/bench-host-floor "${bench_host_flags[@]}" -DKESTO_PAGE_DIST="$root/build/bench-floor-page" >/dev/null
cmake --build build/bench-host-floor -j"$jobs" >/dev/null
cmake -S bench/host -B build/bench-host-tools >/dev/null
cmake --build build/bench-host-tools -j"$jobs" >/dev/null
real="$root/build/bench-host-page/kesto"
harness="$root/build/bench-host-tools/kesto-bench-harness"
bare="$root/build/bench-host-tools/kesto-bare-window"
usable_probe=$(node bench/lib/probe-cli.mjs usable)
seed_one=$(node bench/lib/probe-cli.mjs seed-one)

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
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp -noreset 5>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [[ -s $tmp/display ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$tmp/display")" GTK_A11Y=none NO_AT_BRIDGE=1 XDG_RUNTIME_DIR="$tmp/run"
mkdir -p -m 700 "$tmp/run"

# One data folder per library; the first start of each creates its database.
use_home() {
  export HOME="$tmp/$1" XDG_DATA_HOME="$tmp/$1/.local/share" XDG_CACHE_HOME="$tmp/$1/.cache"
  export XDG_CONFIG_HOME="$tmp/$1/.config"
  mkdir -p -m 700 "$HOME"
}
load() { printf '(load %s on %s cores)\n' "$(cut -d' ' -f1 /proc/loadavg)" "$jobs"; }
pairs() { dbus-run-session -- "$harness" 7 "$@" -- "$bare" 2>/dev/null; }
# One start to the first usable screen with JavaScriptCore reporting each function it parses and
# compiles to bytecode (the web process inherits the variables and writes to the host's stderr);
# prints "parse-ms compile-ms functions". The report runs until the probe quits, just after the
# first usable screen has been painted.
compile_cost() {
  JSC_reportParseTimes=1 JSC_reportBytecodeCompileTimes=1 \
    dbus-run-session -- "$1" "--eval-and-quit=$usable_probe" 2>&1 >/dev/null |
    awk '/^Parsed .* in [0-9.]+ ms/ { p += $(NF - 1) }
         /^Compiled .* into bytecode/ { for (i = 1; i <= NF; i++) if ($i == "ms.") c += $(i - 1); n++ }
         END { printf "%.1f %.1f %d\n", p, c, n }'
}
# The median start of three, by parse plus compile time.
compile_cost_median() {
  for _ in 1 2 3; do compile_cost "$1"; done | awk '{ print $1 + $2, $0 }' | sort -g | sed -n 2p |
    awk -v what="$2" '{ printf "%-44s parse %6.1f ms + bytecode compile %6.1f ms = %6.1f ms, %5d functions compiled\n", what, $2, $3, $1, $4 }'
}

use_home empty
echo "== bench/host: start → DOMContentLoaded with the real page, 7 interleaved pairs (plus one warm-up start each) $(load)"
pairs "$real" --report-ready
echo "== bench/host: start → first usable screen, empty library (the empty state), against the bare window's DOMContentLoaded $(load)"
KESTO_BENCH_MARKER='"bench":"usable-screen"' KESTO_BENCH_GOAL=1.3 pairs "$real" "--eval-and-quit=$usable_probe"
use_home one
dbus-run-session -- "$real" "--eval-and-quit=$seed_one" >/dev/null 2>&1
echo "== bench/host: start → first usable screen, a returning user with one conversation, against the bare window's DOMContentLoaded $(load)"
KESTO_BENCH_MARKER='"bench":"usable-screen"' KESTO_BENCH_GOAL=1.3 pairs "$real" "--eval-and-quit=$usable_probe"
echo "== bench/host: the floor of the last figure: the same library drawn by a page with only React, CodeMirror and a bare IndexedDB read (one row, one editor) $(load)"
KESTO_BENCH_MARKER='"bench":"usable-screen"' KESTO_BENCH_GOAL=1.3 pairs "$root/build/bench-host-floor/kesto" "--eval-and-quit=$usable_probe"
echo "== bench/host: script parse and bytecode compile in the web process, start → first usable screen, one conversation (median of 3 starts) $(load)"
compile_cost_median "$real" "real page"
compile_cost_median "$root/build/bench-host-floor/kesto" "floor page (React, CodeMirror, bare read)"
use_home empty-page
echo "== bench/host: the host's own share: the same host with an empty page, 7 interleaved pairs $(load)"
pairs "$root/build/bench-host-empty/kesto" --report-ready
awk -v b="$size" 'BEGIN { printf "stripped release binary with the page inside: %d bytes (%.2f MB; goal ≤ 3 MB)\n", b, b / 1048576 }'
