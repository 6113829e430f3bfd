#!/usr/bin/env bash
# Help, the about box and the colours on the built program, driven with real
# keys (xdotool) on the tests' virtual display. The launch recorder is the
# registered program of .htm and .txt files in the tests' prefix, so no
# viewer starts: F1, Help > Description and the about box's Third-Party
# Notices... are read from what it recorded; the colours from the settings
# file after Alt+F4. Usage: help_session_test.sh corvanta.exe launch_recorder.exe
set -euo pipefail
exe=$1
recorder=$2
source "$(dirname "${BASH_SOURCE[0]}")/support/program_session.sh"
session_begin help-session

# Keys typed into a window that keeps the focus between them (a menu).
menu_keys() {
  local window=$1
  shift
  wait_until 30 no_progress_dialog || fail "a comparison did not end"
  xdotool windowfocus --sync "$window"
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 1
  done
}

# After the shell started a program, Wine leaves the keyboard with no
# window of ours until one is clicked: a click where nothing reacts to it.
activate() {
  # The started program takes the keyboard for a while after it wrote its line.
  sleep 3
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}

# The recorder's lines so far.
recorded() {
  [ -f "$work/launches.txt" ] && tr -d '\r' < "$work/launches.txt" || true
}

recorded_count_is() {
  [ "$(recorded | wc -l)" -ge "$1" ]
}

# Waits for the n-th launch and prints it.
launch() {
  wait_until 30 recorded_count_is "$1" || fail "launch $1 was not recorded; recorded: $(recorded)"
  recorded | sed -n "${1}p"
}

# The prefix is ./run.sh's too: the extensions get their programs back.
session_extra_cleanup() {
  wine "$recorder" --unregister </dev/null >/dev/null 2>&1 || echo "the recorder could not unregister itself" >&2
}
wine "$recorder" --register </dev/null >/dev/null 2>&1 || fail "the recorder could not register itself"
export CORVANTA_LAUNCH_RECORD
CORVANTA_LAUNCH_RECORD=$(windows_path "$work/launches.txt")
exe_folder=$(windows_path "$(dirname "$exe")")

session=$work/pair
mkdir -p "$session"
printf 'one\r\ntwo\r\n' > "$session/a.txt"
printf 'one\r\nthree\r\n' > "$session/b.txt"
: > "$session/corvanta.ini"
start_program "$session" a.txt b.txt
await_program_window 60 '^Corvanta$' || fail "no main window"
main=$shown_window
settle

# F1: the start page itself.
keys_to "$main" F1
line=$(launch 1)
case "$line" in
  *"$exe_folder\\help\\help.htm"*) ;;
  *) fail "F1 launched: $line" ;;
esac

# Help > Description: the start page's address with the topic, in the viewer.
activate "$main" 600 500
menu_item "$main" h d
line=$(launch 2)
case "$line" in
  *file:///*/help/help.htm?topic=shortdescription.htm*) ;;
  *) fail "Help > Description launched: $line" ;;
esac

# Help > About: the notices button has the focus first; Tab moves to Ok.
activate "$main" 600 500
menu_item "$main" h a
# The about box has no caption: the shown window that is not the main one.
other_shown() {
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    if [ "$id" != "$main" ] && [ -z "$(xdotool getwindowname "$id" 2>/dev/null)" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
about=
wait_until 30 eval 'about=$(other_shown)' || fail "no about box"
keys_to "$about" space
line=$(launch 3)
case "$line" in
  *"$exe_folder\\THIRD-PARTY-NOTICES.txt"*) ;;
  *) fail "Third-Party Notices... launched: $line" ;;
esac
# The box is centred on the screen: a click on its texts gives it the keyboard back.
sleep 3
xdotool mousemove 640 470 click 1
sleep 0.5
xdotool key Tab
sleep 1
xdotool key Return
# (Its window may stay mapped a moment: the colours dialog below shows it closed.)
sleep 1

# Options > Colors, High contrast, then OK (three tabs on: Restore, Help, OK).
activate "$main" 600 500
menu_item "$main" o c
colors=
wait_until 30 eval 'colors=$(find_window "^Colors$")' || fail "no colours dialog"
menu_keys "$colors" alt+g Tab Tab Tab Return
wait_until 30 window_gone "$colors" || fail "OK did not close the colours dialog"
keys_to "$main" alt+F4
expect_exit_zero "Alt+F4"
ini=$(tr -d '\r' < "$session/corvanta.ini")
for expected in "NormForeground=255 255 255" "NormBackground=0 0 0" "DiffBackground=255 255 0" \
                "InlineForeground=255 255 255" "InlineBackground=128 0 0" "ModifiedBackground=0 255 255"; do
  grep -qxF "$expected" <<<"$ini" || fail "the settings lack $expected: $(grep -E '^(Norm|Diff|Inline|Modified)' <<<"$ini" | tr '\n' ' ')"
done
[ "$(recorded | wc -l)" -eq 3 ] || fail "unexpected launches: $(recorded)"
echo "help session passed"
