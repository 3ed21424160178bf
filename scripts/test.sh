#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check and test suite. Each runner leaves
# "<passed> <failed>" in build/test-results/<name>.counts; the last line sums them all.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
results="$root/build/test-results"

./scripts/install-deps.sh || { echo "0 passed, 1 failed"; exit 1; }
rm -rf "$results" && mkdir -p "$results"

# A check that passes or fails as a whole counts as one test.
check() {
  local name=$1
  shift
  echo "== $name"
  if "$@"; then echo "1 0" >"$results/$name.counts"; else echo "0 1" >"$results/$name.counts"; fi
}

check lint npx biome check .
check typecheck npx tsc --noEmit -p tsconfig.json
# The browser tests run the page against the local account service they start on this port.
export KESTO_E2E_ACCOUNT_PORT=${KESTO_E2E_ACCOUNT_PORT:-47832}
check page-build env KESTO_ACCOUNT_BASE_URL="http://127.0.0.1:$KESTO_E2E_ACCOUNT_PORT" npx vite build --logLevel warn
check harness-build npx vite build -c vite.harness.config.ts --logLevel warn
# The page's account and sync tests run against the real sync service, so it is built first.
check server-build bash -c 'cmake -S server -B build/server -DCMAKE_BUILD_TYPE=Release >build/server-configure.log 2>&1 \
  && cmake --build build/server -j"$(nproc)" >build/server-build.log 2>&1 || { tail -40 build/server-*.log; false; }'

echo "== unit (vitest)"
npx vitest run --reporter=default --reporter=json --outputFile.json="$results/vitest.json"
node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests + (r.numFailedTestSuites||0) + (r.success||r.numFailedTests?0:1))' \
  "$results/vitest.json" >"$results/vitest.counts" 2>/dev/null || echo "0 1" >"$results/vitest.counts"

echo "== browser (playwright)"
PLAYWRIGHT_JSON_OUTPUT_NAME="$results/playwright.json" npx playwright test --reporter=list,json
node -e 'const r=require(process.argv[1]);console.log(r.stats.expected, r.stats.unexpected + r.stats.flaky + (r.errors||[]).length)' \
  "$results/playwright.json" >"$results/playwright.counts" 2>/dev/null || echo "0 1" >"$results/playwright.counts"

for extra in scripts/test-*.sh; do
  [[ -x $extra ]] || continue
  echo "== $(basename "$extra")"
  KESTO_TEST_RESULTS="$results" "$extra" || true
done

passed=0
failed=0
for f in "$results"/*.counts; do
  read -r p q <"$f"
  echo "   $(basename "$f" .counts): $p passed, $q failed"
  passed=$((passed + p))
  failed=$((failed + q))
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 && $passed -gt 0 ]]
