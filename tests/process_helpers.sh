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

# Starts a console with the command that follows, in folder $1, its output
# in $work/console.out and $work/console.err, and sets console_pid. Other
# tests and programs use the same fixed port ($port): waits up to 60 s for
# it, and starts again when another program took it first. Ends the script
# with status 1 when the console cannot bind the port.
start_console_on_fixed_port() {
  local dir=$1
  shift
  port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
  port_free() { ! port_in_use; }
  console_settled() {
    grep -qE 'Running on|Could not bind' "$work/console.err" 2>/dev/null ||
      ! running "$console_pid"
  }
  local deadline=$((SECONDS + 60))
  while :; do
    if ! wait_for $((deadline - SECONDS)) port_free; then
      echo "port $port stayed busy for 60 s" >&2
      exit 1
    fi
    (cd "$dir" && exec env --default-signal=INT "$@" \
       >"$work/console.out" 2>"$work/console.err") &
    console_pid=$!
    wait_for 10 console_settled || true
    grep -q 'Running on' "$work/console.err" && return 0
    stop "$console_pid" INT || true
    console_pid=""
    if ((SECONDS >= deadline)); then
      echo "the console (${*: -1}) could not bind port $port" >&2
      exit 1
    fi
    mv "$work/console.err" "$work/console.err.previous"
  done
}
