#!/usr/bin/env bash
# Installs what is missing, builds, and starts 墨栈 on the user's default local database.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
npx vite build --logLevel warn
port=${KESTO_PORT:-4173}
echo "墨栈 (web runtime): http://127.0.0.1:$port/"
exec npx vite preview --host 127.0.0.1 --port "$port" --strictPort
