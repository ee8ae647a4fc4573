#!/usr/bin/env bash
# Builds the Debian package from a built tree with CPack and checks it as a
# user gets it: tests/package/run.sh <cpack> <CPackConfig.cmake> <version>
# Unpacks the package into a scratch root and checks its file list and
# control fields, serves the packaged sample directory with the unpacked
# tessarin on its fixed port 35001 and searches it over HTTP, runs the
# unpacked tessarin-directory and tessarin-lookup, renders the manual pages
# with man, and runs lintian where it is installed (scripts/setup installs
# it). Exits non-zero
# when anything fails.
set -euo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: $0 <cpack> <CPackConfig.cmake> <version>" >&2
  exit 2
fi
cpack=$1
cpack_config=$2
version=$3
readonly port=35001

# shellcheck source=../process_helpers.sh
source "$(dirname "$0")/../process_helpers.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessarin-package.XXXXXX")
console_pid=""
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop "$console_pid" INT || true
  if ((status != 0)); then
    for log in cpack.log console.out console.err; do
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

# --- The package --------------------------------------------------------
"$cpack" --config "$cpack_config" -B "$work/out" >"$work/cpack.log" 2>&1
arch=$(dpkg --print-architecture)
deb="$work/out/tessarin_${version}_${arch}.deb"
if [[ ! -f $deb ]]; then
  echo "CPack made no $(basename "$deb"); it made:" >&2
  ls "$work/out" >&2
  exit 1
fi

# Every entry: owned by root, directories and programs 0755, the rest 0644;
# the regular files exactly these (no development console, no test tools).
dpkg-deb -c "$deb" >"$work/contents"
expected_files=(
  ./usr/bin/tessarin
  ./usr/bin/tessarin-directory
  ./usr/bin/tessarin-lookup
  ./usr/share/doc/tessarin/README.md.gz
  ./usr/share/doc/tessarin/changelog.gz
  ./usr/share/doc/tessarin/copyright
  ./usr/share/doc/tessarin/sample_directory.LICENSE
  ./usr/share/man/man1/tessarin-directory.1.gz
  ./usr/share/man/man1/tessarin-lookup.1.gz
  ./usr/share/man/man1/tessarin.1.gz
  ./usr/share/tessarin/sample_directory.sql
)
actual_files=$(awk '$1 ~ /^-/ { print $6 }' "$work/contents" | sort)
if [[ $actual_files != "$(printf '%s\n' "${expected_files[@]}" | sort)" ]]; then
  fail "the package holds other files than expected:"$'\n'"$actual_files"
fi
while read -r mode owner _ _ _ path _; do
  expected_mode=-rw-r--r--
  [[ $mode == d* || $path == ./usr/bin/* ]] && expected_mode=?rwxr-xr-x
  # shellcheck disable=SC2053  # the expected mode is a pattern
  [[ $mode == $expected_mode && $owner == root/root ]] ||
    fail "$path is $mode $owner"
done <"$work/contents"

# Control fields: the version from CMake, and dependencies that
# dpkg-shlibdeps found in the programs (the C and C++ runtimes, SQLite, the
# HTTP library, libbz2 for tessarin-directory's relationships files) beside
# libcurl, which tessarin loads at run time.
[[ $(dpkg-deb -f "$deb" Package) == tessarin ]] || fail "Package field"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
  fail "Version $(dpkg-deb -f "$deb" Version), not $version"
[[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "Architecture"
depends=$(dpkg-deb -f "$deb" Depends)
for library in 'libc6 (>=' 'libstdc++6 (>=' 'libsqlite3-0 (>=' \
  'libcpp-httplib' 'libbz2-1.0' 'libcurl4'; do
  [[ $depends == *"$library"* ]] ||
    fail "Depends lacks $library: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"

# --- The console on the packaged sample directory --------------------------
mkdir "$work/directory" "$work/bin"
sqlite3 "$work/directory/asn.db" <"$root/usr/share/tessarin/sample_directory.sql"
rows=$(sqlite3 "$work/directory/asn.db" 'SELECT count(*) FROM asn')
((rows > 300)) || fail "the sample directory has $rows rows"

# The console opens a browser one second after start; here a stub records
# the address it was given.
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
EOF
chmod +x "$work/bin/xdg-open"

# Programs outside CTest may hold the fixed port for a while.
start_console_on_fixed_port "$work/directory" PATH="$work/bin:$PATH" \
  "$root/usr/bin/tessarin"

# Searches: the form fields, and a row the answer must show.
cloudflare='<td><a class="asn-link" href="/as/13335">13335</a></td><td>CLOUDFLARENET</td><td>Content</td><td>US</td>'
searches=(
  "search_term=13335&search_by=ASN|$cloudflare"
  "search_term=cloudflare&search_by=Name|$cloudflare"
  'search_term=AS3356&search_by=ASN|<td><a class="asn-link" href="/as/3356">AS3356</a></td><td>LEVEL3</td><td>NSP</td>'
)
for search in "${searches[@]}"; do
  IFS='|' read -r form row <<<"$search"
  answer=$(curl -sS --max-time 20 -d "$form" "http://127.0.0.1:$port/")
  [[ $answer == *"$row"* ]] || fail "search $form did not show $row"
done
answer=$(curl -sS --max-time 20 -d 'search_term=no-such-network&search_by=Name' \
  "http://127.0.0.1:$port/")
[[ $answer != *CLOUDFLARENET* ]] || fail "a search for nothing showed rows"
# The Host rule holds in the packaged program too.
status=$(curl -sS --max-time 20 -o /dev/null -w '%{http_code}' \
  -H 'Host: rebound.example' "http://127.0.0.1:$port/")
[[ $status == 403 ]] || fail "a foreign Host got $status, not 403"
# The page's framework and fonts are compiled into the packaged program,
# which serves them from a folder that holds nothing else, byte for byte as
# vendored (the licences stay in the source tree and this copyright file).
assets="$(dirname "$0")/../../page/assets"
while read -r hash file; do
  [[ $file == *LICENSE ]] && continue
  served=$(curl -sS --max-time 20 "http://127.0.0.1:$port/assets/$file" |
    sha256sum)
  [[ ${served%% *} == "$hash" ]] || fail "/assets/$file is not the vendored file"
done <"$assets/SHA256SUMS"

wait_for 5 test -s "$work/opened" || true
[[ $(cat "$work/opened" 2>/dev/null) == "http://127.0.0.1:$port" ]] ||
  fail "xdg-open was asked for '$(cat "$work/opened" 2>/dev/null)'"

console_status=0
stop "$console_pid" INT || console_status=$?
console_pid=""
((console_status == 0)) ||
  fail "the console ended with status $console_status after SIGINT"

# --- The directory builder -------------------------------------------------
help=$("$root/usr/bin/tessarin-directory" --help) ||
  fail "tessarin-directory --help failed"
[[ $help == "Usage: tessarin-directory "* ]] || fail "--help printed: $help"
printf '13335 CLOUDFLARENET - Cloudflare, Inc., US\n' |
  "$root/usr/bin/tessarin-directory" --format ripe --out "$work/built.db" - \
    >/dev/null || fail "tessarin-directory could not build a directory"
built=$(sqlite3 "$work/built.db" 'SELECT asn, name, location FROM asn' || true)
[[ $built == 'AS13335|CLOUDFLARENET - Cloudflare, Inc.|US' ]] ||
  fail "the built directory holds: $built"

# --- The lookup tool ----------------------------------------------------------
# A directory with one route, built by the unpacked tessarin-directory, and
# an address looked up in it, one a line, and a line that is none.
printf '13335 CLOUDFLARENET - Cloudflare, Inc., US\n' >"$work/asn.txt"
printf '%% routes\n\n13335\t1.1.1.0/24\t300\n' >"$work/ris.txt"
"$root/usr/bin/tessarin-directory" --out "$work/routed.db" \
  --format ripe "$work/asn.txt" --format ris "$work/ris.txt" >/dev/null ||
  fail "tessarin-directory could not build a directory with routes"
lookup_status=0
looked_up=$(printf '1.1.1.1\nnot-an-address\n' |
  "$root/usr/bin/tessarin-lookup" --db "$work/routed.db" \
    2>"$work/lookup.err") || lookup_status=$?
((lookup_status == 1)) ||
  fail "tessarin-lookup ended with status $lookup_status, not 1"
record='1.1.1.1,1.1.1.0/24,300,,,AS13335,"CLOUDFLARENET - Cloudflare, Inc.",'
[[ $looked_up == "query,prefix,peers,rpki,exchange,asn,name,"*$'\r\n'"$record"* ]] ||
  fail "tessarin-lookup wrote: $looked_up"
[[ $(<"$work/lookup.err") == *"standard input:2: not an IP address"* ]] ||
  fail "tessarin-lookup reported: $(<"$work/lookup.err")"
[[ $("$root/usr/bin/tessarin-lookup" --version) == \
  "tessarin-lookup (Tessarin) $version" ]] ||
  fail "tessarin-lookup --version does not name $version"

# --- The manual pages ------------------------------------------------------
# As lintian renders them; groff and man report every problem on stderr.
for page in tessarin tessarin-directory tessarin-lookup; do
  file="$root/usr/share/man/man1/$page.1.gz"
  if ! text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 \
      "$file" 2>"$work/man.err" | col -b); then
    fail "man -l $page failed"
  fi
  if [[ -s $work/man.err ]]; then
    fail "man -l $page warned: $(cat "$work/man.err")"
  fi
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES 'EXIT STATUS' \
    EXAMPLES 'SEE ALSO'; do
    grep -qx "$section" <<<"$text" || fail "$page(1) has no $section"
  done
  [[ $text == *"Tessarin $version"* ]] || fail "$page(1) does not name $version"
done

# --- lintian ---------------------------------------------------------------
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --display-info "$deb" ||
    fail "lintian reported errors or warnings"
else
  echo "note: lintian is not installed; scripts/setup installs it" >&2
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package $(basename "$deb") passed"
