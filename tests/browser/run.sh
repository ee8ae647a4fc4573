#!/usr/bin/env bash
# Runs the browser tests against the real console program:
#   tests/browser/run.sh <path to tessarin-dev> <path to serve-prefixes>
#                        [test file...]
# (all *.test.js files here when none is named)
# Serves a test directory (directory.sql) from a temporary folder, answers
# the console's prefix lookups from the local HTTPS prefix service
# (serve-prefixes with the fixture prefixes.json, presenting a certificate of
# an authority made for this run by scripts/test-authority), and drives the
# page in headless Chromium. Screenshots go to $SCREENSHOT_DIR (default:
# tests/browser/screenshots). Exits non-zero when anything fails.
# A test file with the line "// browser test: own console" serves a
# directory of its own: it runs after the others, once the shared console
# has stopped, and starts the program named in $TESSARIN_DEV_BINARY itself.
# Any test file may start a prefix service of its own, the program named in
# $SERVE_PREFIXES_BINARY.
# A test file with the line "// browser test: also from localhost" runs a
# second time on the shared console, with the page opened at
# http://localhost:35001 instead of http://127.0.0.1:35001 ($CONSOLE_HOST):
# the console serves requests from both origins, and the browser reaches it
# under either name.
# A test file with the line "// browser test: also with the public hosts
# refused" runs once more on the shared console with every request that
# would leave the machine failing at once (PUBLIC_HOSTS=refused, see
# harness.js): the page must work from the copies the console serves
# itself. Its screenshots go to $SCREENSHOT_DIR/public-hosts-refused.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -lt 2 || ! -x $1 || ! -x $2 ]]; then
  echo "usage: $0 <path to tessarin-dev> <path to serve-prefixes>" \
    "[test file...]" >&2
  exit 2
fi
console_binary=$(realpath "$1")
service_binary=$(realpath "$2")
export SERVE_PREFIXES_BINARY=$service_binary
shift 2
test_files=()
for file in "$@"; do test_files+=("$(realpath "$file")"); done
readonly port=35001

# shellcheck source=../process_helpers.sh
source "$here/../process_helpers.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessarin-browser.XXXXXX")
service_pid=""
console_pid=""

cleanup() {
  local status=$? stopped=0
  trap - EXIT INT TERM
  stop "$console_pid" INT || stopped=$?
  if ((stopped != 0)); then
    echo "note: the console ended with status $stopped after SIGINT" >&2
  fi
  stop "$service_pid" TERM || true
  if ((status != 0)); then
    for log in console.out console.err service.log; do
      [[ -s $work/$log ]] || continue
      echo "--- $log (last lines)" >&2
      tail -n 40 "$work/$log" >&2
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Tools: Debian's Chromium, and the npm packages of package-lock.json.
if [[ ! -x /usr/bin/chromium ]]; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y chromium >&2
fi
if [[ ! -d $here/node_modules || $here/node_modules -ot $here/package-lock.json ]]; then
  (cd "$here" && npm ci --no-audit --no-fund >&2)
  touch "$here/node_modules"
fi

((${#test_files[@]})) || test_files=("$here"/*.test.js)
shared_files=()
own_console_files=()
localhost_files=()
refused_files=()
for file in "${test_files[@]}"; do
  if grep -qxF '// browser test: own console' "$file"; then
    own_console_files+=("$file")
  else
    shared_files+=("$file")
    if grep -qxF '// browser test: also from localhost' "$file"; then
      localhost_files+=("$file")
    fi
    if grep -qxF '// browser test: also with the public hosts refused' \
        "$file"; then
      refused_files+=("$file")
    fi
  fi
done
run_own_console_files() {
  ((${#own_console_files[@]})) || return 0
  (cd "$here" && TESSARIN_DEV_BINARY=$console_binary \
     node --test "${own_console_files[@]}")
}
if ((${#shared_files[@]} == 0)); then
  run_own_console_files
  exit
fi

# The directory the console serves.
sqlite3 "$work/asn.db" < "$here/directory.sql"

# The prefix service, with a certificate for 127.0.0.1 of an authority made
# for this run; the console trusts only that authority. Once it accepts
# connections it prints the console's settings, one a line.
"$here/../../scripts/test-authority" "$work/pki"
: > "$work/service.env"
"$service_binary" --authority "$work/pki" --fixture "$here/prefixes.json" \
  --log > "$work/service.env" 2> "$work/service.log" &
service_pid=$!
service_started() {
  [[ $(wc -l < "$work/service.env") -ge 3 ]] || ! running "$service_pid"
}
wait_for 10 service_started || true
if [[ $(wc -l < "$work/service.env") -lt 3 ]]; then
  echo "the prefix service did not start" >&2
  exit 1
fi
service_port=$(sed -n 's/^TESSARIN_PREFIX_PORT=//p' "$work/service.env")
service_ca=$(sed -n 's/^TESSARIN_PREFIX_CA_FILE=//p' "$work/service.env")

# The console opens a browser one second after start; here that is a stub.
mkdir "$work/bin"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

start_console_on_fixed_port "$work" PATH="$work/bin:$PATH" \
  TESSARIN_PREFIX_HOST=127.0.0.1 TESSARIN_PREFIX_PORT="$service_port" \
  TESSARIN_PREFIX_CA_FILE="$service_ca" "$console_binary"

export PREFIX_SERVICE_URL="https://127.0.0.1:$service_port"
export PREFIX_SERVICE_CA="$service_ca"
SCREENSHOT_DIR=$(realpath -m "${SCREENSHOT_DIR:-$here/screenshots}")
export SCREENSHOT_DIR
mkdir -p "$SCREENSHOT_DIR"

cd "$here"
status=0
node --test "${shared_files[@]}" || status=$?
if ((${#localhost_files[@]})); then
  echo "# again with the page at http://localhost:$port"
  CONSOLE_HOST=localhost node --test "${localhost_files[@]}" || status=$?
fi
if ((${#refused_files[@]})); then
  refused_shots="$SCREENSHOT_DIR/public-hosts-refused"
  mkdir -p "$refused_shots"
  echo "# again with every host outside this machine refused" \
    "(screenshots: $refused_shots)"
  PUBLIC_HOSTS=refused SCREENSHOT_DIR=$refused_shots \
    node --test "${refused_files[@]}" || status=$?
fi
if ((${#own_console_files[@]})); then
  stop "$console_pid" INT ||
    echo "note: the console ended with status $? after SIGINT" >&2
  console_pid=""
  run_own_console_files || status=$?
fi
exit "$status"
