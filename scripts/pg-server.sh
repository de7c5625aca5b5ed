#!/usr/bin/env bash
# Starts or stops a private PostgreSQL server on loopback for the test suite.
#   pg-server.sh start DIR   -> prints "export VESK_TEST_PG_ODBC=..." lines to eval
#   pg-server.sh stop DIR
#   pg-server.sh resume DIR  -> starts a stopped server of DIR again, on its port (a test of
#                               a server restart under running programs)
# The server listens on 127.0.0.1 only, in a cluster of its own under DIR. With
# VESK_PG_SOCKET_ONLY=1 it takes no TCP port at all and is reached through its socket in DIR
# (the connection string names DIR as the server): such a server, stopped and started again,
# finds its address free whatever other servers started meanwhile.
set -euo pipefail
cmd=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

run_server() {
  listen=127.0.0.1
  [ -f "$dir/socket-only" ] && listen="''"
  as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=$listen -c port=$1 -c unix_socket_directories=$dir -c fsync=off" start >/dev/null
}

case $cmd in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  port=""
  host=127.0.0.1
  if [ "${VESK_PG_SOCKET_ONLY:-0}" = 1 ]; then
    port=5432 host=$dir
    touch "$dir/socket-only"
  else
    for p in $(seq 55432 55499); do
      if ! (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; then port=$p; break; fi
    done
  fi
  [ -n "$port" ] || { echo "no free port for PostgreSQL" >&2; exit 1; }
  pw=vesk-test-$RANDOM$RANDOM
  echo "$pw" > "$dir/pw"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pw"
  as_pg "$bin/initdb" -D "$dir/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
        --pwfile="$dir/pw" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  echo "$port" > "$dir/port"
  run_server "$port"
  as_pg psql -h "$dir" -p "$port" -U postgres -q -v ON_ERROR_STOP=1 \
        -c "CREATE ROLE vesk LOGIN PASSWORD '$pw'" -c "CREATE DATABASE vesk OWNER vesk" >/dev/null
  echo "export VESK_TEST_PG_ODBC='DRIVER={PostgreSQL Unicode};SERVER=$host;PORT=$port;DATABASE=vesk;UID=vesk;PWD=$pw'"
  echo "export VESK_TEST_PG_PORT=$port"
  ;;
resume)
  [ -f "$dir/port" ] || { echo "no server in $dir" >&2; exit 1; }
  run_server "$(cat "$dir/port")"
  ;;
stop)
  [ -d "$dir/data" ] && as_pg "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  ;;
*) echo "usage: $0 start|stop|resume DIR" >&2; exit 2 ;;
esac
