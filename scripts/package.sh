#!/usr/bin/env bash
# Builds the Debian packages from the release build: the desktop program,
# build/package/kesto_<version>_<arch>.deb, and the sync service,
# build/package/kesto-sync_<version>_<arch>.deb. Installs what is missing first, and reuses the
# release build folder of scripts/run.sh. Prints the sync service's package path, then the
# desktop package's path as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release -DKESTO_AUTOMATION=OFF -DKESTO_BUILD_TESTS=OFF \
  -DKESTO_PAGE_DIST= -DKESTO_ACCOUNT_BASE_URL="${KESTO_ACCOUNT_BASE_URL:-https://account.kesto.invalid}" >/dev/null
cmake --build build/host -j"$(nproc 2>/dev/null || echo 2)"
# CPack runs dpkg-shlibdeps and writes the archives with root as the owner of every file. Old
# archives go first, so a package this build no longer makes is not printed.
rm -f build/package/*.deb
cpack --config build/host/CPackConfig.cmake -B build/package >/dev/null
shopt -s nullglob
for sync in build/package/kesto-sync_*.deb; do echo "$sync"; done
deb=$(ls build/package/kesto_*.deb)
echo "$deb"
