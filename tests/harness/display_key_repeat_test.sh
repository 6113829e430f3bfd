#!/usr/bin/env bash
# The tests' virtual display (xvfb_start of scripts/wine-env.sh) never repeats
# a key: a key held down well past the repeat delay, as xdotool's press and
# release are apart when the machine is busy, reaches a window as one press.
#   display_key_repeat_test.sh WINE_ENV_SCRIPT
set -euo pipefail
source "$1"

# Longer than the X server's default repeat delay (660 ms) and many of its
# repeat intervals (40 ms).
hold_seconds=1.5

work=$(mktemp -d)
events_pid=
cleanup() {
  [ -z "$events_pid" ] || kill "$events_pid" 2>/dev/null || true
  wine_env_extra_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

xvfb_start
# A window that prints each key event it gets, with the keyboard focus.
xev -name key-repeat-probe -event keyboard >"$work/events" 2>/dev/null &
events_pid=$!
window=$(xdotool search --sync --name '^key-repeat-probe$' | head -n1)
[ -n "$window" ] || fail "the event window did not show"
xdotool windowfocus --sync "$window"

xdotool keydown F5
sleep "$hold_seconds"
xdotool keyup F5
# The release is the last event: once it is printed, every press before it is.
for _ in $(seq 1 100); do
  grep -q '^KeyRelease event' "$work/events" && break
  sleep 0.05
done
presses=$(grep -c '^KeyPress event' "$work/events" || true)
releases=$(grep -c '^KeyRelease event' "$work/events" || true)
[ "$presses" -eq 1 ] && [ "$releases" -eq 1 ] ||
  fail "F5 held ${hold_seconds} s gave $presses presses and $releases releases, not one of each"
echo "a key held ${hold_seconds} s gives one press and one release"
