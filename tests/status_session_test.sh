#!/usr/bin/env bash
# The built program driven with real keys (xdotool) on a folder pair whose
# files agree in size and time, so the background pass confirms them through
# the hash cache: the status line's "N of M from hash cache" counts the pass
# behind the comparison shown. Enter on a pair, a line deleted, Ctrl+S and
# Yes, Escape: the folders are read again and the status counts that new pass
# alone; F5 does the same. The status line is read through its own menu
# (right-click, "Copy status line") and the X clipboard.
# Usage: status_session_test.sh corvanta.exe
set -euo pipefail
exe=$1
source "$(dirname "${BASH_SOURCE[0]}")/support/program_session.sh"
session_begin status-session

session=$work/pair
mkdir -p "$session/a" "$session/b"
# One time for all: only the contents tell the pairs apart.
stamp=202405010900
for name in x y z; do
  printf '%s first\r\n%s same\r\n' "$name" "$name" > "$session/a/$name.txt"
  printf '%s first\r\n%s same\r\n' "$name" "$name" > "$session/b/$name.txt"
done
printf 'x other\r\nx same\r\n' > "$session/b/x.txt"
touch -t "$stamp" "$session"/a/*.txt "$session"/b/*.txt
: > "$session/corvanta.ini"
start_program "$session" a b
await_program_window 60 '^Corvanta' || fail "no main window"
main=$shown_window
settle

# The top of the status bar in the window's picture: the lowest shadow line
# (grey) on a highlight line (white) down a column. Empty when none shows.
status_bar_top() {
  import -window "$main" "$work/window.png" 2>/dev/null || return 0
  convert "$work/window.png" -crop "1x$2+$1+0" +repage txt:- 2>/dev/null |
    awk -F'[,:]' 'NR > 1 { colour = $0; sub(/.*#/, "", colour); sub(/ .*/, "", colour)
      if (previous == "A6A6A6" && colour == "FFFFFF") top = $2 - 1; previous = colour }
      END { if (top != "") print top }'
}

# The status line as its menu copies it: a right-click on the status bar, the
# menu's one item, and the X clipboard.
status_text=
copy_status_line() {
  local WIDTH HEIGHT X Y SCREEN title top
  eval "$(xdotool getwindowgeometry --shell "$main")"
  title=$(xdotool getwindowname "$main")
  wait_until 30 no_progress_dialog || fail "a comparison did not end"
  top=$(status_bar_top $((WIDTH / 4)) "$HEIGHT")
  [ -n "$top" ] || fail "no status bar in the window's picture"
  xdotool windowfocus --sync "$main"
  xdotool mousemove --window "$main" $((WIDTH / 4)) $((top + 8)) click 3
  wine "${CORVANTA_MENU_WAIT:?the menu_wait helper is needed}" "$title" 30 </dev/null >/dev/null ||
    fail "the status line's menu did not open"
  xdotool key Down Return
  sleep 0.3
  status_text=$(xclip -o -selection clipboard 2>/dev/null || true)
}

# Copies the status line until it reads the cache counts wanted (the pass may
# still run a moment); fails with the last text read.
expect_cache_counts() {
  local wanted=$1 what=$2 i
  for ((i = 0; i < 20; i++)); do
    copy_status_line
    case $status_text in
      *hashing*) ;;
      *" $wanted from hash cache"*) return 0 ;;
    esac
    sleep 0.5
  done
  fail "$what: the status line reads \"$status_text\", not \"$wanted from hash cache\""
}

# An empty cache: all six files are looked up and hashed.
expect_cache_counts "0 of 6" "the first pass"

# A left file of the pair holding its second line alone.
one_saved() {
  local file
  for file in "$session"/a/*.txt; do
    [ "$(wc -c <"$file")" -eq 8 ] && return 0
  done
  return 1
}

# Enter marks the first row, Enter opens its pair; Enter marks its left line
# 1, Delete deletes it, Ctrl+S and Yes save it.
keys_to "$main" Return Return
await_comparison
keys_to "$main" Return Delete ctrl+s
answer_prompt "$main" Return
await_comparison
wait_until 30 one_saved || fail "the edit was not saved: $(wc -c "$session"/a/*.txt)"

# Escape goes back: the folders are read again, and the two pairs not saved
# come from the cache (the saved one now differs in size and needs no
# contents).
keys_to "$main" Escape
await_comparison
expect_cache_counts "4 of 4" "back from the saved pair"

# F5 reads the folders once more: again a pass of its own.
keys_to "$main" F5
await_comparison
expect_cache_counts "4 of 4" "after F5"

keys_to "$main" alt+F4
expect_exit_zero "Alt+F4"
echo "session passed"
