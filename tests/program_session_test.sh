#!/usr/bin/env bash
# The built program driven as a user drives it, with real keys (xdotool) on
# the tests' virtual display: a folder pair given on the command line, a row
# opened, a line deleted and saved with a backup, the save prompt cancelled
# and confirmed, Back, Swap Sides and Alt+F4; then a start without paths,
# where two paths are typed into the selection dialog and the pair it
# compares is edited and saved. Results are read from the files and the
# window titles. Usage: program_session_test.sh corvanta.exe
set -euo pipefail
exe=$1
source "$(dirname "${BASH_SOURCE[0]}")/support/program_session.sh"
session_begin program-session

# --- A folder pair from the command line ------------------------------------
session=$work/pair
mkdir -p "$session/a" "$session/b"
lines > "$session/a/x.txt"
lines 5 > "$session/b/x.txt"
lines > "$work/original.txt"
: > "$session/corvanta.ini"
start_program "$session" --read-only-right a b
await_program_window 60 '^Corvanta \[Read-only: right\]$' || fail "no main window titled for a read-only right side"
main=$shown_window
settle

# Enter marks the first row (x.txt), Enter again opens it; Enter marks the
# left line 1, Delete deletes it, Ctrl+S and Yes save it.
keys_to "$main" Return Return
await_comparison
keys_to "$main" Return Delete ctrl+s
answer_prompt "$main" Return
await_comparison
wait_until 30 test -f "$session/a/x.txt.BAK" || fail "no backup was made"
lines 0 2 > "$work/without1.txt"
wait_until 10 same_file "$session/a/x.txt" "$work/without1.txt" || fail "left x.txt does not lack its first line"
same_file "$session/a/x.txt.BAK" "$work/original.txt" || fail "the backup is not the original"
lines 5 | cmp -s - "$session/b/x.txt" || fail "the right file changed"

# Another edit (the first row is a gap on the left now: Down goes to the
# next); Close (Ctrl+W) cancelled at the prompt writes nothing and keeps the
# pair, whose edit Back then asks about and saves.
keys_to "$main" Return Down Delete ctrl+w
answer_prompt "$main" Escape
same_file "$session/a/x.txt" "$work/without1.txt" || fail "a cancelled Close wrote the file"
keys_to "$main" Escape
answer_prompt "$main" Return
lines 0 3 > "$work/without2.txt"
wait_until 10 same_file "$session/a/x.txt" "$work/without2.txt" || fail "Back did not save the confirmed edit"
same_file "$session/a/x.txt.BAK" "$work/without1.txt" || fail "the second backup is not the file before the save"

# Back at the folder pair, once the comparison of the saved row is shown:
# File > Swap Sides exchanges the read-only flags.
settle
menu_item "$main" f w
await_comparison
wait_until 30 eval '[ "$(xdotool getwindowname "$main")" = "Corvanta [Read-only: left]" ]' ||
  fail "Swap Sides did not exchange the sides: $(xdotool getwindowname "$main")"
expect_no_prompt "$main"
# Nothing is edited: Alt+F4 exits at once with 0.
keys_to "$main" alt+F4
expect_exit_zero "Alt+F4 on an unedited pair"
same_file "$session/a/x.txt" "$work/without2.txt" || fail "leaving changed the left file"

# --- No paths: the selection dialog ------------------------------------------
chosen=$work/chosen
mkdir -p "$chosen"
lines > "$chosen/left.txt"
lines 5 > "$chosen/right.txt"
: > "$chosen/corvanta.ini"
start_program "$chosen"
await_program_window 60 '^Select Directories/Files$' || fail "no selection dialog at a start without paths"
dialog=$shown_window
# A left side in a folder that does not exist: OK keeps the dialog open.
xdotool windowfocus --sync "$dialog"
xdotool key --delay 80 alt+l
xdotool type --delay 40 "$(windows_path "$chosen/missing/left.txt")"
xdotool key --delay 80 alt+r
xdotool type --delay 40 "$(windows_path "$chosen/right.txt")"
xdotool key --delay 80 Return
# The refusal shows only on the dialog's own status line, which xdotool
# cannot read: a moment in which a wrong close would happen.
sleep 1
find_window '^Select Directories/Files$' >/dev/null || fail "OK with a missing folder closed the dialog"
# The left path typed again: OK compares the pair.
xdotool windowfocus --sync "$dialog"
xdotool key --delay 80 alt+l End shift+Home BackSpace
xdotool type --delay 40 "$(windows_path "$chosen/left.txt")"
xdotool key --delay 80 Return
wait_until 30 window_gone "$dialog" || fail "OK did not close the dialog"
main=
await_comparison
wait_until 30 eval 'main=$(find_window "^Corvanta$")' || fail "no main window after the dialog"
settle
# The chosen pair is shown: its left line 1 deleted and saved.
keys_to "$main" Return Delete ctrl+s
answer_prompt "$main" Return
# The saved pair is compared again; Alt+F4 before that ends would be lost.
await_comparison
wait_until 30 same_file "$chosen/left.txt" "$work/without1.txt" || fail "the chosen pair was not shown and edited"
same_file "$chosen/left.txt.BAK" "$work/original.txt" || fail "no backup of the chosen left file"
keys_to "$main" alt+F4
expect_exit_zero "Alt+F4 after saving"
grep -qF "LeftValue=$(windows_path "$chosen/left.txt")" "$chosen/corvanta.ini" ||
  fail "the settings do not keep the chosen left path: $(grep -i '^LeftValue' "$chosen/corvanta.ini" || true)"
echo "session passed"
