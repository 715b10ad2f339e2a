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

# shellcheck source=scripts/alive.bash
. "$src/scripts/alive.bash"
# A zombie: its process entry stands, and it does not live.
zombie() { [ -d "/proc/$1" ] && ! alive "$1"; }
# A child under a parent that never reaps it (a shell that has become sleep); the child ends only
# once that is so, since the shell would reap it before.
bash -c 'sh -c "until [ -e \"\$1\" ]; do sleep 0.05; done" _ "$2" & echo $! > "$1"; exec sleep 600' _ \
  "$work/zombie" "$work/go" &
maker=$!
wait_for() { for i in $(seq 1 600); do "$@" && return 0; sleep 0.05; done; return 1; }
wait_for eval '[ -s "$work/zombie" ] && [ "$(cat "/proc/$maker/comm" 2>/dev/null)" = sleep ]' ||
  { echo "the child's parent did not become sleep" >&2; exit 1; }
touch "$work/go"
zombie="$(cat "$work/zombie")"
wait_for zombie "$zombie" || { echo "no zombie to test with" >&2; exit 1; }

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
