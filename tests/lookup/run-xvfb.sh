#!/usr/bin/env bash
# The lookup dialogs in real windows: starts an Xvfb server of its own (it
# picks a free display and reports it through -displayfd; no window manager)
# and runs the RealWindow tests of test_lookup there, which press real keys
# through the X server with xdotool.
#
#   run-xvfb.sh TEST_LOOKUP [--shots DIR]
#
# With --shots DIR each dialog is also photographed (ImageMagick's import),
# showing the rows its search found, into DIR/<dialog class>.png.
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
set -u

TEST=${1:?usage: run-xvfb.sh TEST_LOOKUP [--shots DIR]}
SHOTS=""
if [ "${2:-}" = "--shots" ]; then SHOTS=${3:?--shots DIR}; fi

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/orbex-lookup-xvfb.XXXXXX")
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$WORK/display" ] && break
  sleep 0.1
done
[ -s "$WORK/display" ] || { echo "SKIP: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 77; }

export DISPLAY=":$(head -n1 "$WORK/display")"
export QT_QPA_PLATFORM=xcb
export ORBEX_UNDER_X=1
unset QT_QPA_PLATFORMTHEME
if [ -n "$SHOTS" ]; then
  mkdir -p "$SHOTS"
  export ORBEX_SHOTS=$(cd "$SHOTS" && pwd)
fi

# Every step of the tests waits a bounded time; this bounds the whole run.
timeout 240 "$TEST" --gtest_filter='RealWindow.*' 2>&1 | tee "$WORK/out"
rc=${PIPESTATUS[0]}
if [ "$rc" -eq 124 ]; then
  echo "FAIL: test_lookup did not finish within 240 s"
  exit 1
fi
[ "$rc" -eq 0 ] || exit 1
# Run, not skipped: all four sessions passed.
grep -q '^\[  PASSED  \] 4 tests' "$WORK/out" || { echo "FAIL: not every session ran"; exit 1; }
if grep -q '^\[  SKIPPED \]' "$WORK/out"; then
  echo "FAIL: a session was skipped"
  exit 1
fi
echo "PASS"
