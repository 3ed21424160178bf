#!/usr/bin/env bash
# Desktop host tests: builds the host's test configuration (page build → asset pack → host, with
# WebDriver automation on and the account service pointed at a local stand-in), runs the
# GoogleTest suites through ctest (core units; the vault against gnome-keyring and against a bus
# without a Secret Service), a brief libFuzzer run, and the desktop tests (WebKitWebDriver driving
# the real window under Xvfb). Leaves "<passed> <failed>" in $KESTO_TEST_RESULTS/host.counts.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
results=${KESTO_TEST_RESULTS:-$root/build/test-results}
mkdir -p "$results"
jobs=$(nproc 2>/dev/null || echo 2)
account_port=47831
ai_port=47832

passed=0
failed=0
finish() {
  echo "$passed $failed" >"$results/host.counts"
  echo "host: $passed passed, $failed failed"
  [[ $failed -eq 0 && $passed -gt 0 ]]
  exit
}

build=build/host-test
echo "== host: build (test configuration)"
if ! cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_AUTOMATION=ON \
  -DKESTO_ACCOUNT_BASE_URL="http://127.0.0.1:$account_port" -DKESTO_TEST_AI_ORIGIN="http://127.0.0.1:$ai_port" \
  >"$results/host-configure.log" 2>&1; then
  tail -20 "$results/host-configure.log"
  failed=$((failed + 1))
  finish
fi
if ! cmake --build "$build" -j"$jobs" >"$results/host-build.log" 2>&1; then
  grep -E "error|Error" -A5 "$results/host-build.log" | head -60
  failed=$((failed + 1))
  finish
fi

echo "== host: ctest (unit + vault integration)"
ctest --test-dir "$build" -j"$jobs" --timeout 120 --output-on-failure 2>&1 | tee "$results/host-ctest.log" | tail -15
summary=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$results/host-ctest.log" | tail -1)
if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
  passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  failed=$((failed + BASH_REMATCH[1]))
else
  failed=$((failed + 1))
fi

echo "== host: fuzz (libFuzzer over the command dispatcher and the safe title, 20 s)"
fuzz_build=build/host-fuzz
if cmake -S . -B "$fuzz_build" -DCMAKE_CXX_COMPILER=clang++ -DKESTO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >"$results/host-fuzz-build.log" 2>&1 && cmake --build "$fuzz_build" -j"$jobs" >>"$results/host-fuzz-build.log" 2>&1; then
  scratch=$(mktemp -d /tmp/kesto-fuzz.XXXXXX)
  mkdir -p "$scratch/corpus" "$scratch/tmp"
  # The target's mirror folder lives below TMPDIR, so it goes away with the scratch folder.
  if TMPDIR="$scratch/tmp" "$fuzz_build/host/kesto_fuzz" -max_total_time=20 -timeout=10 -print_final_stats=1 \
    "$scratch/corpus" host/tests/fuzz/seeds >"$results/host-fuzz.log" 2>&1; then
    grep -E "^Done|number_of_executed_units" "$results/host-fuzz.log"
    passed=$((passed + 1))
  else
    tail -40 "$results/host-fuzz.log"
    failed=$((failed + 1))
  fi
  rm -rf "$scratch"
else
  tail -20 "$results/host-fuzz-build.log"
  failed=$((failed + 1))
fi

echo "== host: desktop (WebKitWebDriver, Xvfb, gnome-keyring)"
KESTO_TEST_ACCOUNT_PORT=$account_port KESTO_TEST_AI_PORT=$ai_port timeout 900 e2e/desktop/run.sh "$build/kesto" --test-reporter=tap \
  >"$results/host-desktop.log" 2>&1
grep -E "^ *(not )?ok [0-9]+ - |^# (pass|fail)" "$results/host-desktop.log"
desktop_pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$results/host-desktop.log" | tail -1)
desktop_fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$results/host-desktop.log" | tail -1)
if [[ -n $desktop_pass && -n $desktop_fail ]]; then
  passed=$((passed + desktop_pass))
  failed=$((failed + desktop_fail))
  ((desktop_fail == 0)) || grep -E "error:|host said" -A3 "$results/host-desktop.log" | head -60
  ((desktop_pass + desktop_fail > 0)) || failed=$((failed + 1))
else
  tail -30 "$results/host-desktop.log"
  failed=$((failed + 1))
fi

finish
