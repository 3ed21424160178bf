#!/usr/bin/env bash
# Benchmarks: not part of the test run.
#   bash bench/run.sh            every benchmark
#   bash bench/run.sh NAME       one of: init, actions, messages, editor, search, sync, backup, host, polish
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
which=${1:-all}
want() { [[ $which == all || $which == "$1" ]]; }

if [[ $which != host && $which != polish ]]; then
  npx vite build -c vite.harness.config.ts --logLevel warn
  npx vite build --logLevel warn
fi
if want init; then node bench/workbench.bench.mjs init; fi
if want actions; then node bench/workbench.bench.mjs actions; fi
if want messages; then node bench/messages.bench.mjs; fi
if want editor; then node bench/editor.bench.mjs; fi
if want search; then node bench/search.bench.mjs; fi
if want sync; then node bench/sync.bench.mjs; fi
if want backup; then node bench/backup.bench.mjs; fi
if want host; then bash bench/run-host.sh; fi
if want polish; then node bench/polish.bench.mjs; fi
