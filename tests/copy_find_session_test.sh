#!/usr/bin/env bash
# The built program driven as a user drives it, with real keys (xdotool) and
# the X clipboard (xclip) on the tests' virtual display: Find, Copy and Paste
# on two files, an empty clipboard that pastes nothing, and Alt+F4. Results
# are read from the clipboard and the files.
# Usage: copy_find_session_test.sh corvanta.exe
set -euo pipefail
exe=$1
export WINEPREFIX="${CORVANTA_WINEPREFIX:-${WINEPREFIX:?a Wine prefix is needed}}" WINEDEBUG=${SESSION_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
: "${DISPLAY:?a display is needed}"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-session.XXXXXX")
program_pid=
clipboard_pid=
cleanup() {
  if [ -n "$clipboard_pid" ]; then kill "$clipboard_pid" 2>/dev/null || true; fi
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  local id
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  shown: $id $(xdotool getwindowname "$id" 2>/dev/null)" >&2
  done
  for id in $(xdotool search --name '.' 2>/dev/null); do
    echo "  window: $id $(xdotool getwindowname "$id" 2>/dev/null)" >&2
  done
  [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" | tail -20 >&2
  if [ -n "${CORVANTA_SESSION_SHOT:-}" ]; then import -window root "$CORVANTA_SESSION_SHOT" 2>/dev/null || true; fi
  exit 1
}

# Ten CRLF lines "line 1".."line 10"; the line given is "changed <n>" instead.
lines() {
  local changed=${1:-0} from=${2:-1} i
  for ((i = from; i <= 10; i++)); do
    if [ "$i" -eq "$changed" ]; then printf 'changed %d\r\n' "$i"; else printf 'line %d\r\n' "$i"; fi
  done
}

windows_path() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# Polls until the command succeeds, for at most $1 seconds.
wait_until() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The first shown window whose name matches the pattern, other than $2.
find_window() {
  local pattern=$1 other=${2:-} id
  for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
    if [ "$id" != "$other" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

window_gone() {
  ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"
}

no_progress_dialog() {
  ! find_window '^Please Wait' >/dev/null
}

# After a key that compares: the "Please Wait..." dialog shows at once and
# stays mapped a moment after it closed; keys pressed before it showed would
# reach a disabled window. Waits for it to come and go.
await_comparison() {
  wait_until 15 find_window '^Please Wait' >/dev/null || echo "note: no progress dialog seen" >&2
  wait_until 60 no_progress_dialog || fail "a comparison did not end"
}

# A main window can show before its first comparison starts, and keys it
# gets before the comparison is shown are swallowed: waits for that
# comparison to come and go, then a moment for the window to take the view.
settle() {
  local i
  for ((i = 0; i < 30; i++)); do
    find_window '^Please Wait' >/dev/null && break
    sleep 0.1
  done
  wait_until 60 no_progress_dialog || fail "the first comparison did not end"
  sleep 2
}

same_file() {
  cmp -s "$1" "$2"
}

# Keys to a window once it has the keyboard and no comparison is running,
# one at a time with a pause for the program to take each.
keys_to() {
  local window=$1 key
  shift
  for key in "$@"; do
    wait_until 30 no_progress_dialog || fail "a comparison did not end"
    xdotool windowfocus --sync "$window"
    xdotool key "$key"
    sleep 0.3
  done
}

# The save prompt: a box of the program other than its main window.
answer_prompt() {
  local main=$1 key=$2 box
  box=
  wait_until 30 eval 'box=$(find_window "^Corvanta" "$main")' || fail "no save prompt"
  xdotool windowfocus --sync "$box"
  xdotool key "$key"
  wait_until 30 window_gone "$box" || fail "the save prompt stayed"
}

expect_no_prompt() {
  local main=$1
  ! wait_until 2 find_window '^Corvanta' "$main" >/dev/null || fail "an unexpected box: $(xdotool getwindowname "$(find_window '^Corvanta' "$main")")"
}

start_program() {
  local folder=$1
  shift
  (cd "$folder" && exec wine "$exe" "$@" </dev/null >>"$work/program.log" 2>&1) &
  program_pid=$!
}

# Waits for the program to end and checks that it exited with 0.
expect_exit_zero() {
  local status=0
  wait_until 60 eval '! kill -0 "$program_pid" 2>/dev/null' || fail "the program did not end"
  wait "$program_pid" || status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "exit code $status after $1"
}

# The program's clipboard text as X sees it (CR LF becomes LF).
clipboard_holds() {
  xclip -o -selection clipboard 2>/dev/null | grep -q "$1"
}

# Puts the text on the X clipboard; xclip keeps serving it meanwhile.
offer_clipboard() {
  if [ -n "$clipboard_pid" ]; then kill "$clipboard_pid" 2>/dev/null || true; fi
  printf '%s' "$1" | xclip -i -selection clipboard -quiet >/dev/null 2>&1 &
  clipboard_pid=$!
  sleep 0.5
}

session=$work/files
mkdir -p "$session"
printf 'line 1\r\nline 2\r\nthe needle here\r\nline 4\r\nline 5\r\n' > "$session/a.txt"
printf 'line 1\r\nline 2\r\nthe needle here\r\nline 4\r\nchanged 5\r\n' > "$session/b.txt"
cp "$session/b.txt" "$work/b-original.txt"
: > "$session/corvanta.ini"
start_program "$session" a.txt b.txt
main=
wait_until 60 eval 'main=$(find_window "^Corvanta")' || fail "no main window"
settle

# Find "needle", close the dialog, copy: the found row is on the clipboard.
offer_clipboard "before"
keys_to "$main" ctrl+f
find_dialog=
wait_until 30 eval 'find_dialog=$(find_window "^Find$")' || fail "no Find dialog"
xdotool windowfocus --sync "$find_dialog"
xdotool type --delay 50 needle
xdotool key Return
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
