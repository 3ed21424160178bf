#!/usr/bin/env bash
# Benchmarks: not part of the test run.
#   bash bench/run.sh                  every benchmark
#   bash bench/run.sh NAME [NAME...]   some of: screen, init, actions, messages, editor, search, sync,
#                                      backup, polishwindow, picker, host, polish, server (built once, run in
#                                      that order); server builds only the sync service binary
# The page benchmarks named with_desktop below run in Chromium and in the desktop host's
# WebKitGTK (a test build on a private display); each prints both.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
source bench/lib/desktop.sh
names=("$@")
all=(screen init actions messages editor search sync backup polishwindow picker host polish server)
[[ ${#names[@]} -gt 0 ]] || names=("${all[@]}")
for name in "${names[@]}"; do
  [[ " ${all[*]} " == *" $name "* ]] || { echo "unknown benchmark: $name (one of: ${all[*]})" >&2; exit 2; }
done
want() { [[ " ${names[*]} " == *" $1 "* ]]; }
desktop() { want screen || want init || want actions || want editor || want search || want sync || want backup; }
# polish and server need no page build.
needs_page() {
  local name
  for name in "${names[@]}"; do [[ $name == polish || $name == server ]] || return 0; done
  return 1
}

if needs_page; then
  npx vite build -c vite.harness.config.ts --logLevel warn
  npx vite build --logLevel warn
fi
if desktop; then
  echo "== building the desktop hosts for the benchmarks"
  build_bench_hosts
fi
for name in "${names[@]}"; do
  echo "== bench: $name ($(uptime))"
  case $name in
    screen) with_desktop node bench/screen.bench.mjs ;;
    init) with_desktop node bench/workbench.bench.mjs init ;;
    actions) with_desktop node bench/workbench.bench.mjs actions ;;
    messages) node bench/messages.bench.mjs ;;
    editor) with_desktop node bench/editor.bench.mjs ;;
    search) with_desktop node bench/search.bench.mjs ;;
    sync) with_desktop node bench/sync.bench.mjs ;;
    backup) with_desktop node bench/backup.bench.mjs ;;
    polishwindow) node bench/polishwindow.bench.mjs ;;
    picker) node bench/picker.bench.mjs ;;
    host) bash bench/run-host.sh ;;
    polish) node bench/polish.bench.mjs ;;
    server)
      cmake -S server -B build/server -DCMAKE_BUILD_TYPE=Release
      cmake --build build/server -j2
      node bench/server.bench.mjs
      ;;
  esac
done
