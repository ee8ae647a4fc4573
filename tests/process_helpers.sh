# Shell helpers of the test scripts that start programs of their own
# (tests/browser/run.sh, tests/package/run.sh); sourced, not run.

# True while the process `pid` runs (a zombie does not count).
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# Sends `signal` to the process `pid` started by the caller, kills it when it
# has not ended 5 s later, and returns its exit status.
stop() {
  local pid=$1 signal=$2 status=0
  [[ -n $pid ]] || return 0
  kill -s "$signal" "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    running "$pid" || break
    sleep 0.1
  done
  kill -s KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || status=$?
  return "$status"
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
