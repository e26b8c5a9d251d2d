#!/usr/bin/env bash
# The selection window under Wine on a display of its own (Xvfb): makes the
# certificate stores with npki-keygen.exe, then runs the GUI test program
# (win32_window_test.cc) under xvfb-run, and takes a screenshot of the
# window with ImageMagick's import when the program says it is drawn.
# Usage: window_test.sh WINE_RUN PREFIX BIN_FOLDER TEST_PROGRAM SCREENSHOT_PNG
set -euo pipefail
wine_run=$1 prefix=$2 bin=$3 program=$4 shot_png=$5
work=$(mktemp -d /tmp/tavlo-window-XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'echo "window_test: failed ($?): $BASH_COMMAND" >&2' ERR
# Drive Z: is the Linux root.
win() { printf 'Z:%s' "${1//\//\\}"; }

# A password with a blank and Hangul: the window hands it over as UTF-8,
# as npki-keygen reads it from the file.
printf '%s\n' 'pw-4321 한글' >"$work/pw"
keygen() {
  "$wine_run" "$prefix" "$bin/npki-keygen.exe" --bits 1024 --no-km \
    --ca-dir "$(win "$work/ca")" --password-file "$(win "$work/pw")" "$@" \
    >/dev/null || {
    echo "window_test: npki-keygen $* failed (status $?)" >&2
    return 1
  }
}
mkdir -p "$work/store" "$work/many" "$work/empty" "$work/policy"
keygen --npki "$(win "$work/store")" --cn '홍길동'
keygen --npki "$(win "$work/store")" --cn plain-user
keygen --npki "$(win "$work/store")" --cn expired-user --expired
keygen --npki "$(win "$work/store")" --cn other-policy-user \
  --policy 1.2.410.200004.5.2.1.1
# A key file the Engine cannot read.
keygen --npki "$(win "$work/store")" --cn broken-key-user
find "$work/store" -path '*cn=broken-key-user*' -name signPri.key \
  -exec sh -c 'printf "not a key" >"$1"' sh {} \;
# One authority for all, made by the first; the others reuse it.
keygen --npki "$(win "$work/many")" --cn many-000
export -f keygen win
export wine_run prefix bin work app
seq -f 'many-%03g' 1 199 |
  xargs -P 4 -I{} bash -c 'keygen --npki "$(win "$work/many")" --cn {}'

# The screen at 96 dots per inch (a run cut short may have left 192).
"$wine_run" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
  /t REG_DWORD /d 96 /f >/dev/null 2>&1 || true
# No window manager runs on the display: Wine draws the title bars itself.
app="HKCU\\Software\\Wine\\AppDefaults\\$(basename "$program")"
"$wine_run" "$prefix" reg add "$app\X11 Driver" \
  /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true

# Each run of the program on a desktop of its own, made for it, so that its
# desktop process starts from the program, on this display. The prefix's
# Default desktop belongs to whichever Wine program started it: one with no
# display (any other test) gives it no graphics driver, and it lives on
# while any program of the prefix runs, so no window could be made on it.
# A name without a size in Wine\Explorer\Desktops: the whole screen, as
# the Default desktop. (own_desktop, on the display, names the next one.)
trap 'rm -rf "$work"; "$wine_run" "$prefix" reg delete "$app\Explorer" /f \
  >/dev/null 2>&1 || true' EXIT

export TAVLO_TEST_STORE TAVLO_TEST_MANY TAVLO_TEST_EMPTY TAVLO_TEST_WORK \
  TAVLO_TEST_SHOT
TAVLO_TEST_STORE=$(win "$work/store")
TAVLO_TEST_MANY=$(win "$work/many")
TAVLO_TEST_EMPTY=$(win "$work/empty")
TAVLO_TEST_WORK=$(win "$work/policy")
TAVLO_TEST_SHOT=$(win "$work/shot")
export program shot_png

# On the display: a watcher that takes the screenshot once the program has
# written where its window is, and the program itself.
# shellcheck disable=SC2016
status=0
xvfb-run --auto-servernum --server-args='-screen 0 1280x1024x24' bash -c '
  serial=0
  own_desktop() {
    serial=$((serial + 1))
    "$wine_run" "$prefix" reg add "$app\Explorer" /v Desktop /t REG_SZ \
      /d "$(basename "$work")-$serial" /f >/dev/null
  }
  own_desktop || exit 1
  (
    for _ in $(seq 1 1800); do
      if [ -s "$work/shot" ]; then
        sleep 0.5  # the last paint
        import -window root -crop "$(cat "$work/shot")" +repage "$shot_png" ||
          echo "window_test: import failed" >&2
        touch "$work/shot.done"
        break
      fi
      sleep 0.1
    done
  ) &
  watcher=$!
  status=0
  TAVLO_TEST_DPI=96 "$wine_run" "$prefix" "$program" || status=$?
  [ "$status" = 0 ] || echo "window_test: the test program ended with $status" >&2
  kill "$watcher" 2>/dev/null || true
  # Once more at 200 %: the screen of the Wine prefix set to 192 dots per
  # inch for this run only.
  if [ "$status" = 0 ]; then
    desktop="HKCU\\Control Panel\\Desktop"
    "$wine_run" "$prefix" reg add "$desktop" /v LogPixels /t REG_DWORD \
      /d 192 /f >/dev/null 2>&1
    own_desktop || status=$?
    [ "$status" != 0 ] ||
      TAVLO_TEST_DPI=192 TAVLO_TEST_SHOT= "$wine_run" "$prefix" "$program" \
        --gtest_filter="*ChooseWithTheRightPassword:*WrongPassword*" || status=$?
    "$wine_run" "$prefix" reg add "$desktop" /v LogPixels /t REG_DWORD \
      /d 96 /f >/dev/null 2>&1
    [ "$status" = 0 ] || echo "window_test: at 192 DPI the test program ended with $status" >&2
  fi
  exit "$status"
' || status=$?
[ "$status" = 0 ] || echo "window_test: xvfb-run ended with $status" >&2
exit "$status"
