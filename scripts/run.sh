#!/usr/bin/env bash
# Installs what is missing, builds the page and the desktop host, and opens the 墨栈 window on the
# user's own data. Without a display it says so and serves the web runtime on 127.0.0.1 instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

# One release build: page build → asset pack → host. The account service base URL is the one
# value shared by the page and the host's content security policy.
cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release -DKESTO_AUTOMATION=OFF -DKESTO_BUILD_TESTS=OFF \
  -DKESTO_PAGE_DIST= -DKESTO_ACCOUNT_BASE_URL="${KESTO_ACCOUNT_BASE_URL:-https://account.kesto.invalid}" >/dev/null
cmake --build build/host -j"$(nproc 2>/dev/null || echo 2)"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "墨栈: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the desktop window cannot open; serving the web runtime instead."
  npx vite build --logLevel warn
  port=${KESTO_PORT:-4173}
  echo "墨栈 (web runtime): http://127.0.0.1:$port/"
  exec npx vite preview --host 127.0.0.1 --port "$port" --strictPort --bypass-lock
fi

exec build/host/kesto
