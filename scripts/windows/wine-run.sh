#!/usr/bin/env bash
# Runs a Windows program under Wine in the Wine prefix PREFIX (created on
# first use), quietly: the build's CMAKE_CROSSCOMPILING_EMULATOR.
# Usage: scripts/windows/wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
#        scripts/windows/wine-run.sh PREFIX --init   (create the prefix and
#                                                      start its server)
#        scripts/windows/wine-run.sh PREFIX --stop   (end its wineserver)
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries: nothing that waits for a
# person or a network.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# This Wine comes without its preloader, which would hold the fixed
# addresses a Windows process needs before anything else is mapped. With
# the addresses of Linux mappings chosen at random, now and then one lands
# on the shared user data page: "failed to map the shared user data:
# c0000018" (hidden by WINEDEBUG=-all), and the program ends with status 1
# before it runs, about once in two thousand starts. Without the
# randomisation the layout is the same every time, and keeps clear of it.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  wine_cmd=(setarch "$(uname -m)" -R "$wine")
else
  wine_cmd=("$wine")
fi

if [ "${1:-}" = "--stop" ]; then
  [ -d "$prefix" ] && "$wineserver" -k 2>/dev/null || true
  exit 0
fi

# Tests run in parallel: one of them makes the prefix, the others wait.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.wendrel-ready" ]; then
  rm -rf "$prefix"
  if ! timeout 300 "${wine_cmd[@]}" wineboot --init >"$prefix.log" 2>&1; then
    echo "wine-run: wineboot --init failed, see $prefix.log" >&2
    exit 1
  fi
  timeout 120 "$wineserver" -w 2>/dev/null || true
  # A crash prints its backtrace and ends the program instead of waiting
  # for a dialog to be closed.
  timeout 120 "${wine_cmd[@]}" reg add 'HKCU\Software\Wine\WineDbg' \
    /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$prefix.log" 2>&1 || true
  touch "$prefix/.wendrel-ready"
fi
# Released before any Wine process starts: the ones that stay would
# inherit the lock.
flock -u 9
exec 9>&-
if [ "${1:-}" = "--init" ]; then
  # One server for the whole run, up until --stop, and the system processes
  # (services.exe, winedevice.exe, ...) started here, away from any test. A
  # test that starts them hands them its standard output, and ctest then
  # waits for them to end before it sees the test end; a server that shuts
  # down between two tests makes the next one wait for it, or fail with
  # "a wine server seems to be running, but I cannot connect to it".
  # A server still running (the one the prefix was made with lingers a few
  # seconds after its last program, and one that dies leaves nothing) makes
  # "wineserver -p" end at once with status 2 instead of becoming that one
  # server: end it first, then start ours and check that it is ours.
  for attempt in 1 2 3; do
    "$wineserver" -k 2>/dev/null || true
    timeout 120 "$wineserver" -w 2>/dev/null || true
    status=0
    "$wineserver" -p </dev/null >>"$prefix.log" 2>&1 || status=$?
    [ "$status" -ne 2 ] && break
  done
  if [ "$status" -ne 0 ]; then
    echo "wine-run: no lasting wineserver (status $status), see $prefix.log" >&2
    exit 1
  fi
  timeout 120 "${wine_cmd[@]}" wineboot </dev/null >>"$prefix.log" 2>&1 ||
    { echo "wine-run: wineboot failed, see $prefix.log" >&2; exit 1; }
  exit 0
fi
exec "${wine_cmd[@]}" "$@"
