#!/usr/bin/env bash
# The built program driven as a user drives it, with real keys (xdotool) and
# the X clipboard (xclip) on the tests' virtual display: Find, Copy and Paste
# on two files, an empty clipboard that pastes nothing, and Alt+F4. Results
# are read from the clipboard and the files.
# Usage: copy_find_session_test.sh corvanta.exe
set -euo pipefail
exe=$1
source "$(dirname "${BASH_SOURCE[0]}")/support/program_session.sh"
session_begin copy-find-session
clipboard_pid=
session_extra_cleanup() {
  if [ -n "$clipboard_pid" ]; then kill "$clipboard_pid" 2>/dev/null || true; fi
}

# The program's clipboard text as X sees it (CR LF becomes LF).
clipboard_holds() {
  xclip -o -selection clipboard 2>/dev/null | grep -q "$1"
}

clipboard_is() {
  [ "$(xclip -o -selection clipboard 2>/dev/null; echo .)" = "$1." ]
}

# Puts the text on the X clipboard; xclip keeps serving it meanwhile.
offer_clipboard() {
  if [ -n "$clipboard_pid" ]; then kill "$clipboard_pid" 2>/dev/null || true; fi
  printf '%s' "$1" | xclip -i -selection clipboard -quiet >/dev/null 2>&1 &
  clipboard_pid=$!
  wait_until 10 clipboard_is "$1" || fail "xclip does not serve the clipboard"
}

session=$work/files
mkdir -p "$session"
printf 'line 1\r\nline 2\r\nthe needle here\r\nline 4\r\nline 5\r\n' > "$session/a.txt"
printf 'line 1\r\nline 2\r\nthe needle here\r\nline 4\r\nchanged 5\r\n' > "$session/b.txt"
cp "$session/b.txt" "$work/b-original.txt"
: > "$session/corvanta.ini"
start_program "$session" a.txt b.txt
await_program_window 60 '^Corvanta' || fail "no main window"
main=$shown_window
settle

# Find "needle", close the dialog, copy: the found row is on the clipboard.
offer_clipboard "before"
keys_to "$main" ctrl+f
find_dialog=
wait_until 30 eval 'find_dialog=$(find_window "^Find$")' || fail "no Find dialog"
xdotool windowfocus --sync "$find_dialog"
xdotool type --delay 50 needle
xdotool key Return
# Nothing on the display shows that the search has ended.
sleep 1
xdotool key Escape
wait_until 30 window_gone "$find_dialog" || fail "the Find dialog stayed"
keys_to "$main" ctrl+c
wait_until 10 clipboard_holds "the needle here" || fail "Copy did not put the found row on the clipboard: $(xclip -o -selection clipboard 2>&1 | head -5)"

# Right takes the mark to the right side; Paste puts the clipboard's line
# there, Ctrl+S and Yes save it with a backup.
offer_clipboard $'pasted\r\n'
keys_to "$main" Right ctrl+v ctrl+s
answer_prompt "$main" Return
await_comparison
wait_until 30 test -f "$session/b.txt.BAK" || fail "no backup was made"
printf 'line 1\r\nline 2\r\npasted\r\nline 4\r\nchanged 5\r\n' > "$work/b-pasted.txt"
wait_until 10 same_file "$session/b.txt" "$work/b-pasted.txt" || fail "the right file does not hold the pasted line: $(od -c "$session/b.txt" | head)"
same_file "$session/b.txt.BAK" "$work/b-original.txt" || fail "the backup is not the old file"

# An empty clipboard text pastes nothing: Close then asks nothing.
offer_clipboard ""
keys_to "$main" Return Right ctrl+v ctrl+w
expect_no_prompt "$main"

keys_to "$main" alt+F4
expect_exit_zero "Alt+F4"
echo "session passed"
