# Sourced by the server scripts: whether a process lives.
# A killed one that its parent has not reaped yet is a zombie, which kill -0 still finds.
alive() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  case "${stat%% *}" in Z | X) return 1 ;; esac
}
# Whether the process of pid file $1 lives.
pid_alive() { [ -f "$1" ] && alive "$(cat "$1")"; }
