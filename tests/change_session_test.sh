#!/usr/bin/env bash
# The built program driven with real keys (xdotool) while another program
# changes the compared files: a line deleted, the other file rewritten behind
# the window, Ctrl+S answered Yes; then a file rewritten again and File >
# Export Report. The boxes that close give the window the focus back in the
# middle of the command; the check for changed files must wait until the
# command has ended: the save writes the edit and asks nothing more, the
# report is written before the refresh is offered, and the program lives on
# and exits with 0. Usage: change_session_test.sh corvanta.exe
set -euo pipefail
exe=$1
source "$(dirname "${BASH_SOURCE[0]}")/support/program_session.sh"
session_begin change-session

# Another program rewrites the file: other bytes, a later time.
change_behind() {
  local file=$1
  shift
  "$@" > "$file"
  touch -d "@$(($(date +%s) + 3600))" "$file"
}

# Twelve lines, the third changed: what the other program writes.
theirs() {
  lines 3
  printf 'line 11\r\nline 12\r\n'
}

alive() {
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended: $1"
}

session=$work/pair
mkdir -p "$session"
lines > "$session/a.txt"
lines 5 > "$session/b.txt"
lines > "$work/original.txt"
lines 0 2 > "$work/without1.txt"
theirs > "$work/theirs.txt"
: > "$session/corvanta.ini"
start_program "$session" a.txt b.txt
await_program_window 60 '^Corvanta$' || fail "no main window"
main=$shown_window
settle

# --- Save after the other file changed ---------------------------------------
# Enter marks the left line 1, Delete deletes it; meanwhile the right file is
# rewritten. Ctrl+S and Yes write the edit and read the pair again.
keys_to "$main" Return Delete
change_behind "$session/b.txt" theirs
keys_to "$main" ctrl+s
answer_prompt "$main" Return
await_comparison
wait_until 30 test -f "$session/a.txt.BAK" || fail "no backup was made"
wait_until 10 same_file "$session/a.txt" "$work/without1.txt" || fail "the saved a.txt does not lack its first line"
same_file "$session/a.txt.BAK" "$work/original.txt" || fail "the backup is not the original"
same_file "$session/b.txt" "$work/theirs.txt" || fail "the save touched the other program's b.txt"
# The pair was read again after the save: nothing is left to ask about.
expect_no_prompt "$main"
alive "after saving"

# --- Export Report after a file changed --------------------------------------
change_behind "$session/a.txt" lines 7
report=$session/report.html
# File > Export Report: its mnemonic is also Refresh's, so the arrows reach it
# from the end of the menu (Exit, Print, Export Report).
menu_item "$main" f Up Up Up Return
dialog=
wait_until 30 eval 'dialog=$(find_window "^Export Report$")' || fail "no Export Report dialog"
xdotool windowfocus --sync "$dialog"
# The file field, the path typed anew; no viewer opens the report.
xdotool key --delay 80 alt+f End shift+Home BackSpace
xdotool type --delay 40 "$(windows_path "$report")"
xdotool key --delay 80 alt+o Return
wait_until 30 window_gone "$dialog" || fail "Save did not close the Export Report dialog"
# The refresh is offered once the report is written, never before.
box=
wait_until 30 eval 'box=$(find_window "^Corvanta" "$main")' || fail "no refresh offered after the export"
test -s "$report" || fail "the refresh was offered before the report was written"
grep -q "File Comparison" "$report" || fail "the report is not a file comparison: $(head -c 300 "$report")"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_until 30 window_gone "$box" || fail "the refresh box stayed"
await_comparison
expect_no_prompt "$main"
alive "after the refresh"

keys_to "$main" alt+F4
expect_exit_zero "Alt+F4 after the refresh"
echo "session passed"
