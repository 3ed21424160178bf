#!/usr/bin/env bash
# Runs a command in a private D-Bus session bus with a throwaway HOME, XDG_RUNTIME_DIR and
# XDG_DATA_HOME, so tests never touch the user's keyring or data.
#   --keyring  gnome-keyring's Secret Service runs, unlocked
#   --nostore  no Secret Service at all (the bus also has no service activation to start one)
set -uo pipefail
mode=${1:?usage: with-session-bus.sh --keyring|--nostore COMMAND...}
shift

tmp=$(mktemp -d /tmp/kesto-bus.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p -m 700 "$tmp/run" "$tmp/home"
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_CACHE_HOME="$tmp/home/.cache" XDG_CONFIG_HOME="$tmp/home/.config"
export KESTO_BUS_MODE="$mode"

dbus-run-session --config-file="$tmp/bus.conf" -- bash -c '
  set -u
  if [[ $KESTO_BUS_MODE == --keyring ]]; then
    printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    keyring=$!
    for _ in $(seq 1 100); do
      dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
      sleep 0.05
    done
  fi
  "$@"
  status=$?
  if [[ $KESTO_BUS_MODE == --keyring ]]; then kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null; fi
  exit $status
' kesto-bus "$@"
