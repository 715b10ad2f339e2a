#!/usr/bin/env bash
# scripts/mariadb start with a pid file that names a killed server its parent has not reaped
# yet (a zombie, which kill -0 still finds): a server is started, not the stale port told.
#   stale_pid_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src="$1"
work="$(mktemp -d "$2/stale-pid.XXXXXX")"
maker=""
cleanup() {
  "$src/scripts/mariadb" stop "$work/server" > /dev/null 2>&1 || true
  if [ -n "$maker" ]; then kill "$maker" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A child that ends at once under a parent that never reaps it.
bash -c 'sleep 0 & echo $! > "$1"; exec sleep 600' _ "$work/zombie" &
maker=$!
# shellcheck source=scripts/alive.bash
. "$src/scripts/alive.bash"
# A zombie: its process entry stands, and it does not live.
zombie() { [ -d "/proc/$1" ] && ! alive "$1"; }
for i in $(seq 1 200); do
  [ -s "$work/zombie" ] && zombie "$(cat "$work/zombie")" && break
  sleep 0.05
done
zombie="$(cat "$work/zombie")"
zombie "$zombie" || { echo "no zombie to test with" >&2; exit 1; }

mkdir -p "$work/server"
echo "$zombie" > "$work/server/mysqld.pid"
echo 1 > "$work/server/port"
port="$("$src/scripts/mariadb" start "$work/server")"
if [ "$port" = 1 ]; then
  echo "FAIL: start took the zombie for a running server and told its stale port" >&2
  exit 1
fi
"$src/scripts/mariadb" client "$work/server" -N -e "SELECT 1" > /dev/null ||
  { echo "FAIL: no server answers after start (port $port)" >&2; exit 1; }
echo "a server was started on port $port past the zombie's pid file"
