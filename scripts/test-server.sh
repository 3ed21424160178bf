#!/usr/bin/env bash
# Sync service tests: the core's GoogleTest suites through ctest, then the process-level tests
# (node:test) that drive the real kesto-sync binary over loopback: protocol, sync rules, hostile
# input, kill -9 and a full disk. scripts/test.sh has built build/server already; this builds it
# again if not. Leaves "<passed> <failed>" in $KESTO_TEST_RESULTS/server.counts.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
results=${KESTO_TEST_RESULTS:-$root/build/test-results}
mkdir -p "$results"
jobs=$(nproc 2>/dev/null || echo 2)

passed=0
failed=0
finish() {
  echo "$passed $failed" >"$results/server.counts"
  echo "server: $passed passed, $failed failed"
  [[ $failed -eq 0 && $passed -gt 0 ]]
  exit
}

build=build/server
if ! { cmake -S server -B "$build" -DCMAKE_BUILD_TYPE=Release >"$results/server-configure.log" 2>&1 &&
  cmake --build "$build" -j"$jobs" >"$results/server-build.log" 2>&1; }; then
  tail -40 "$results/server-configure.log" "$results/server-build.log"
  failed=$((failed + 1))
  finish
fi

echo "== server: ctest (core units)"
ctest --test-dir "$build" -j"$jobs" --timeout 120 --output-on-failure 2>&1 | tee "$results/server-ctest.log" | tail -5
summary=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$results/server-ctest.log" | tail -1)
if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
  passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  failed=$((failed + BASH_REMATCH[1]))
else
  failed=$((failed + 1))
fi

echo "== server: the binary over HTTP (node:test)"
if compgen -G "server/tests/service/*.test.mjs" >/dev/null; then
  # One throw-away PostgreSQL server for the tests of instances sharing a database; without
  # PostgreSQL those tests skip and say why.
  pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/kesto-sync-pg-XXXXXX")
  if pg_url=$(bash server/tests/pg-cluster.sh start "$pg_dir" $$ 2>"$results/server-postgres.log"); then
    export KESTO_SYNC_TEST_POSTGRES_URL=$pg_url KESTO_SYNC_TEST_POSTGRES_DIR=$pg_dir
  else
    echo "server: no PostgreSQL for the tests ($(tail -1 "$results/server-postgres.log"))"
    rm -rf -- "$pg_dir"
    pg_dir=
  fi
  KESTO_SYNC_BIN="$root/$build/kesto-sync" timeout 900 node --test --test-concurrency=1 --test-reporter=tap \
    server/tests/service/ >"$results/server-service.log" 2>&1
  # The page's account and sync suites, which run on SQLite in the unit tests, once more with the
  # service on PostgreSQL.
  if [[ -n $pg_dir ]]; then
    echo "== server: the page's account and sync suites on PostgreSQL (vitest)"
    KESTO_SYNC_BIN="$root/$build/kesto-sync" KESTO_SYNC_TEST_STORAGE=postgresql timeout 600 npx vitest run \
      page/src/account/cloudSync.test.ts page/src/account/accountClient.test.ts \
      --reporter=default --reporter=json --outputFile.json="$results/server-page-postgres.json" \
      >"$results/server-page-postgres.log" 2>&1
    if counts=$(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests + (r.numFailedTestSuites||0) + (r.success?0:1))' \
      "$results/server-page-postgres.json" 2>/dev/null); then
      read -r page_pass page_fail <<<"$counts"
      echo "page suites on PostgreSQL: $page_pass passed, $page_fail failed"
      passed=$((passed + page_pass))
      failed=$((failed + page_fail))
      ((page_fail == 0)) || tail -40 "$results/server-page-postgres.log"
    else
      tail -30 "$results/server-page-postgres.log"
      failed=$((failed + 1))
    fi
    bash server/tests/pg-cluster.sh remove "$pg_dir"
  fi
  grep -E "^# (pass|fail|skipped)|^not ok" "$results/server-service.log"
  service_pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$results/server-service.log" | tail -1)
  service_fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$results/server-service.log" | tail -1)
  if [[ -n $service_pass && -n $service_fail ]]; then
    passed=$((passed + service_pass))
    failed=$((failed + service_fail))
    ((service_fail == 0)) || grep -E "^not ok|error:|expected|actual" -A4 "$results/server-service.log" | head -80
  else
    tail -30 "$results/server-service.log"
    failed=$((failed + 1))
  fi
fi

finish
