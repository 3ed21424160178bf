#!/usr/bin/env bash
# A throw-away PostgreSQL server in a folder, for tests and for trying kesto-sync by hand.
#
#   pg-cluster.sh start DIR [OWNER_PID]   make the cluster if DIR has none, start it on a free
#                                        loopback port (the same one again on a restart), print
#                                        its address; OWNER_PID: the process it belongs to
#   pg-cluster.sh stop DIR               stop it (fast shutdown: sessions are ended)
#   pg-cluster.sh remove DIR             stop it and delete DIR
#
# Run as root, the server runs as the postgres user. Exits 77 when PostgreSQL is not installed.
# A cluster whose owner process is gone (a test run that was killed) is stopped and removed by
# the next start.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [[ -z $command || -z $dir ]]; then
  echo "usage: $0 start|stop|remove DIR [OWNER_PID]" >&2
  exit 2
fi

bin=${KESTO_PG_BIN:-}
if [[ -z $bin ]]; then
  for candidate in /usr/lib/postgresql/*/bin; do
    [[ -x $candidate/initdb ]] && bin=$candidate
  done
fi
if [[ -z $bin || ! -x $bin/initdb ]]; then
  echo "PostgreSQL is not installed here (no initdb under /usr/lib/postgresql/*/bin)" >&2
  exit 77
fi

as_server() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop() {
  if [[ -f $1/db/postmaster.pid ]]; then
    as_server "$bin/pg_ctl" -D "$1/db" -m fast -w stop >/dev/null 2>&1 || true
  fi
}

reap_orphans() {
  local other owner
  for other in "${TMPDIR:-/tmp}"/kesto-sync-pg-*; do
    [[ -f $other/owner && $other != "$dir" ]] || continue
    owner=$(<"$other/owner")
    if [[ $owner =~ ^[0-9]+$ ]] && ! kill -0 "$owner" 2>/dev/null; then
      stop "$other"
      rm -rf -- "$other"
    fi
  done
}

case $command in
  start)
    mkdir -p "$dir"
    [[ -n ${3:-} ]] && echo "$3" >"$dir/owner"
    reap_orphans
    [[ $(id -u) -eq 0 ]] && chown postgres "$dir"
    if [[ ! -f $dir/db/PG_VERSION ]]; then
      as_server "$bin/initdb" -D "$dir/db" -A trust -U postgres -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    # The port it had before, on a restart; otherwise a free one, tried until the server binds.
    for attempt in 1 2 3 4 5 6 7 8; do
      if [[ -f $dir/port ]]; then
        port=$(<"$dir/port")
      else
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
      fi
      # Durability is not wanted from a server that lives for one test run.
      if as_server "$bin/pg_ctl" -D "$dir/db" -l "$dir/pg.log" -w -t 30 start -o \
        "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        >/dev/null 2>&1; then
        echo "$port" >"$dir/port"
        echo "postgresql://postgres@127.0.0.1:$port/postgres"
        exit 0
      fi
      [[ -f $dir/port ]] && break
    done
    tail -n 20 "$dir/pg.log" >&2 || true
    exit 1
    ;;
  stop)
    stop "$dir"
    ;;
  remove)
    stop "$dir"
    rm -rf -- "$dir"
    ;;
  *)
    echo "usage: $0 start|stop|remove DIR [OWNER_PID]" >&2
    exit 2
    ;;
esac
