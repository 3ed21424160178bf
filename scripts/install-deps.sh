#!/usr/bin/env bash
# Installs every system package and npm module the project needs. Safe to run again:
# packages already present are skipped and npm ci follows the committed lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  # host libraries
  libgtk-4-dev libwebkitgtk-6.0-dev libsecret-1-dev libfontconfig-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev googletest
  # sync service libraries: HTTP (Boost.Beast/Asio), JSON for large bodies, storage (SQLite, or
  # PostgreSQL for many instances, whose server the tests start), digests
  libboost-dev libsimdjson-dev libsqlite3-dev libssl-dev zlib1g-dev sqlite3 libpq-dev postgresql
  # runtime pieces WebKit needs on a bare machine
  libgl1-mesa-dri fonts-noto-cjk
  # tests
  xvfb xauth webkit2gtk-driver gnome-keyring dbus dbus-x11 xclip x11-utils xdotool
  # screenshots of the real window under Xvfb (import -window root)
  imagemagick
  chromium
  # the Debian package: its build checks and validators
  dpkg-dev fakeroot desktop-file-utils appstream lintian
  # page toolchain
  nodejs npm
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  # node/npm may come from elsewhere on a machine that already has them
  if [[ $p == nodejs || $p == npm ]] && command -v "${p/nodejs/node}" >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "[install] apt packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian 12's own Node.js is 18; the page toolchain needs 20 or later. The npm registry carries
# Node.js builds, so an older Node is replaced through npm itself.
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if ((node_major < 20)); then
  echo "[install] Node.js 20 from the npm registry (found major version $node_major)"
  npm install -g --no-audit --no-fund --loglevel=error node@20 npm@11
  hash -r
fi

if [[ ! -d node_modules ]] || ! cmp -s package-lock.json node_modules/.kesto-lock; then
  echo "[install] npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.kesto-lock
fi
