#!/usr/bin/env bash
# Benchmarks: not part of the test run. `bash bench/run.sh [init|actions]`
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
npx vite build -c vite.harness.config.ts --logLevel warn
npx vite build --logLevel warn
node bench/workbench.bench.mjs "$@"
[[ $# -eq 0 || $1 == messages ]] && node bench/messages.bench.mjs
[[ $# -eq 0 ]] && node bench/editor.bench.mjs
[[ $# -eq 0 || $1 == search ]] && node bench/search.bench.mjs
for extra in bench/run-*.sh; do
  [[ -x $extra ]] && [[ $# -eq 0 ]] && "$extra"
done
exit 0
