#!/usr/bin/env bash
# The window's File > Synchronize with real keys (xdotool) while another
# program edits the target: L/new.txt and R/old.txt hold the same bytes and
# time, so the comparison pairs them as a renamed file and the mirror plans
# their rename, beside a copy over R/c.txt and the deletion of R/extra.txt.
# While the dialog is open all three target files are edited, R/old.txt
# keeping its size and getting its time set back. Execute renames nothing,
# replaces and deletes nothing: the dialog stays open, and the program exits
# with 0. Usage: sync_session_test.sh corvanta.exe
set -euo pipefail
exe=$1
source "$(dirname "${BASH_SOURCE[0]}")/support/program_session.sh"
session_begin sync-session

session=$work/pair
mkdir -p "$session/L" "$session/R"
printf 'the same bytes\r\n' > "$session/L/new.txt"
printf 'the same bytes\r\n' > "$session/R/old.txt"
touch -d '2024-05-01 09:00:00' "$session/L/new.txt" "$session/R/old.txt"
printf 'new text\r\n' > "$session/L/c.txt"
printf 'old\r\n' > "$session/R/c.txt"
touch -d '2024-05-01 09:00:00' "$session/R/c.txt"
printf 'extra\r\n' > "$session/R/extra.txt"
: > "$session/corvanta.ini"
start_program "$session" L R
await_program_window 60 '^Corvanta$' || fail "no main window"
main=$shown_window
settle

menu_item "$main" f y
dialog=
wait_until 60 eval 'dialog=$(find_window "^Synchronize Folders$")' || fail "no Synchronize Folders dialog"
# The other program: R/old.txt rewritten in place under its old time, the
# copy's target and the file to delete simply edited.
printf 'THE SAME BYTES\r\n' > "$session/R/old.txt"
touch -d '2024-05-01 09:00:00' "$session/R/old.txt"
printf 'edited\r\n' > "$session/R/c.txt"
printf 'edited extra\r\n' > "$session/R/extra.txt"
cp "$session/R/old.txt" "$work/edited-old.txt"
cp "$session/R/c.txt" "$work/edited-c.txt"
cp "$session/R/extra.txt" "$work/edited-extra.txt"

keys_to "$dialog" alt+x
box=
wait_until 60 eval 'box=$(find_window "^Synchronize Folders$" "$dialog")' || fail "no result box after Execute"
if [ -n "${CORVANTA_SESSION_SHOT:-}" ]; then import -window root "$CORVANTA_SESSION_SHOT" 2>/dev/null || true; fi
test ! -e "$session/R/new.txt" || fail "the edited R/old.txt was renamed to new.txt"
same_file "$session/R/old.txt" "$work/edited-old.txt" || fail "R/old.txt lost its edit"
same_file "$session/R/c.txt" "$work/edited-c.txt" || fail "the edited R/c.txt was replaced"
same_file "$session/R/extra.txt" "$work/edited-extra.txt" || fail "the edited R/extra.txt was deleted"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_until 30 window_gone "$box" || fail "the result box stayed"
# A run that changed nothing keeps the dialog open.
find_window "^Synchronize Folders$" >/dev/null || fail "the dialog closed after a run that changed nothing"
keys_to "$dialog" Escape
wait_until 30 window_gone "$dialog" || fail "Escape did not close the dialog"

keys_to "$main" alt+F4
expect_exit_zero "Alt+F4 after the synchronisation"
echo "session passed"
