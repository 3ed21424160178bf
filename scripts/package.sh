#!/usr/bin/env bash
# Builds the Debian package of the desktop program from the release build:
# build/package/kesto_<version>_<arch>.deb. Installs what is missing first, and reuses the
# release build folder of scripts/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release -DKESTO_AUTOMATION=OFF -DKESTO_BUILD_TESTS=OFF \
  -DKESTO_PAGE_DIST= -DKESTO_ACCOUNT_BASE_URL="${KESTO_ACCOUNT_BASE_URL:-https://account.kesto.invalid}" >/dev/null
cmake --build build/host -j"$(nproc 2>/dev/null || echo 2)"
# CPack runs dpkg-shlibdeps and writes the archive with root as the owner of every file.
cpack --config build/host/CPackConfig.cmake -B build/package >/dev/null
deb=$(ls -t build/package/kesto_*.deb | head -1)
echo "$deb"
