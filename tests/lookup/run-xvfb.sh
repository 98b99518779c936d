#!/bin/sh
# Runs the lookup dialogs in real windows on an Xvfb display and drives them
# with real key presses (xdotool): F3 in a code box, typing, Enter, Esc. Takes
# a screenshot of each dialog. Usage: tests/lookup/run-xvfb.sh BUILD_DIR [DISPLAY_NUMBER] [SHOT_DIR]
set -e
BUILD=${1:-build}
DNUM=${2:-16}
SHOTS=${3:-/tmp/lookup-shots}
MARK=$(mktemp -d)
mkdir -p "$SHOTS"
Xvfb ":$DNUM" -screen 0 1280x1024x24 >/dev/null 2>&1 &
XPID=$!
trap 'kill $XPID 2>/dev/null; rm -rf "$MARK"' EXIT
sleep 1
export DISPLAY=":$DNUM"

waitfor() { i=0; while [ ! -e "$MARK/$1" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; [ -e "$MARK/$1" ]; }

drive() {
  waitfor ready-0; sleep 0.3; xdotool key F3
  waitfor ready-1; sleep 0.3; xdotool type 12; xdotool key Return; sleep 0.5
  import -window root -display ":$DNUM" "$SHOTS/f3-search.png"; xdotool key Return
  waitfor ready-2; sleep 0.3; xdotool key F3
  waitfor ready-3; sleep 0.3; xdotool key Escape
  for d in PesquisaGlobal PesquisaGlobal2 PesquisaGlobal5 PesquisaGlobal5Report; do
    waitfor "shot-$d"; sleep 0.5
    import -window root -display ":$DNUM" "$SHOTS/$d.png"; xdotool key Escape
  done
}
drive &
DPID=$!
ORBEX_REAL_KEYS="$MARK" QT_QPA_PLATFORM=xcb ORBEX_SOURCE_DIR=$(pwd) ORBEX_BUILD_DIR="$BUILD" \
  "$BUILD/bin/test_lookup" --gtest_filter='RealWindow.*'
RC=$?
kill $DPID 2>/dev/null || true
exit $RC
