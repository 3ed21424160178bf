#!/usr/bin/env bash
# Benchmarks: not part of the test run.
#   bash bench/run.sh            every benchmark
#   bash bench/run.sh NAME       one of: screen, init, actions, messages, editor, search, sync, backup, polishwindow, host, polish
# The page benchmarks named with_desktop below run in Chromium and in the desktop host's
# WebKitGTK (a test build on a private display); each prints both.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
source bench/lib/desktop.sh
which=${1:-all}
want() { [[ $which == all || $which == "$1" ]]; }
desktop() { [[ $which == all || $which == screen || $which == init || $which == actions || $which == editor || $which == search ]]; }

if [[ $which != polish ]]; then
  npx vite build -c vite.harness.config.ts --logLevel warn
  npx vite build --logLevel warn
fi
if desktop; then
  echo "== building the desktop hosts for the benchmarks"
  build_bench_hosts
fi
if want screen; then with_desktop node bench/screen.bench.mjs; fi
if want init; then with_desktop node bench/workbench.bench.mjs init; fi
if want actions; then with_desktop node bench/workbench.bench.mjs actions; fi
if want messages; then node bench/messages.bench.mjs; fi
if want editor; then with_desktop node bench/editor.bench.mjs; fi
if want search; then with_desktop node bench/search.bench.mjs; fi
if want sync; then node bench/sync.bench.mjs; fi
if want backup; then node bench/backup.bench.mjs; fi
if want polishwindow; then node bench/polishwindow.bench.mjs; fi
if want host; then bash bench/run-host.sh; fi
if want polish; then node bench/polish.bench.mjs; fi
