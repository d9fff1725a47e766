#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server for the tests: its own data directory and port.
# usage: pg-test-server.sh start DIR PORT [PWFILE] | stop DIR
#        (with PWFILE the server asks every client for a password; the superuser's is in PWFILE)
#        pg-test-server.sh halt DIR | resume DIR   (stops the server fast, keeping its data; starts it again)
set -euo pipefail
cmd=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
run_server() {
  as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $1 -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null
}
case "$cmd" in
  start)
    port=$3
    rm -rf "$dir"; mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
    auth=(-A trust)
    [ -n "${4:-}" ] && auth=(-A scram-sha-256 "--pwfile=$4")
    as_pg "$bin/initdb" -D "$dir/data" -U postgres "${auth[@]}" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    echo "$port" >"$dir/port"
    run_server "$port"
    echo "PostgreSQL test server running on 127.0.0.1:$port ($dir)"
    ;;
  halt)
    as_pg "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
    ;;
  resume)
    run_server "$(cat "$dir/port")"
    ;;
  stop)
    [ -d "$dir/data" ] && as_pg "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
esac
