# Sourced by the benchmark scripts: builds the desktop hosts that page benchmarks run in and runs
# a command on a private display and D-Bus session with throwaway XDG folders.
#   build_bench_hosts     test builds (KESTO_AUTOMATION on, -O3): one with the production page,
#                         built for it so that it reaches the benchmarks' account service, and
#                         one embedding build/harness (which must be built already)
#   with_desktop CMD...   runs CMD under Xvfb and a private D-Bus session with an unlocked
#                         gnome-keyring (a signed-in page keeps its session there), with
#                         KESTO_BENCH_HOST_BIN and KESTO_BENCH_HOST_HARNESS_BIN naming the two hosts

# The account service of the sync benchmark listens on KESTO_BENCH_ACCOUNT_PORT, and the network
# link it is also reached through on KESTO_BENCH_LINK_PORT; the hosts' policy admits both.
bench_host_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O3 -DNDEBUG"
  -DKESTO_AUTOMATION=ON -DKESTO_BUILD_TESTS=OFF
  "-DKESTO_ACCOUNT_BASE_URL=http://127.0.0.1:${KESTO_BENCH_ACCOUNT_PORT:-4395}"
  "-DKESTO_TEST_AI_ORIGIN=http://127.0.0.1:${KESTO_BENCH_LINK_PORT:-4398}")

build_bench_hosts() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S . -B build/bench-host-page "${bench_host_flags[@]}" -DKESTO_PAGE_DIST= >/dev/null
  cmake --build build/bench-host-page -j"$jobs" >/dev/null
  cmake -S . -B build/bench-host-harness "${bench_host_flags[@]}" -DKESTO_PAGE_DIST="$PWD/build/harness" >/dev/null
  cmake --build build/bench-host-harness -j"$jobs" >/dev/null
}

with_desktop() {
  local tmp display_pid status
  tmp=$(mktemp -d /tmp/kesto-bench-desktop.XXXXXX)
  Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp -noreset 5>"$tmp/display" >/dev/null 2>&1 &
  display_pid=$!
  for _ in $(seq 1 100); do [[ -s $tmp/display ]] && break; sleep 0.05; done
  mkdir -p -m 700 "$tmp/home" "$tmp/run"
  status=0
  DISPLAY=":$(cat "$tmp/display")" GTK_A11Y=none NO_AT_BRIDGE=1 \
    HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache" \
    XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/run" \
    KESTO_BENCH_HOST_BIN="$PWD/build/bench-host-page/kesto" \
    KESTO_BENCH_HOST_HARNESS_BIN="$PWD/build/bench-host-harness/kesto" \
    host/tests/integration/with-session-bus.sh --keyring "$@" 2> >(grep -v -e 'dbus-daemon' -e 'SpiRegistry' >&2) || status=$?
  kill "$display_pid" 2>/dev/null
  wait "$display_pid" 2>/dev/null
  rm -rf "$tmp"
  return "$status"
}
