# What the scripts that drive the built program with real keys share: the
# session's prefix, display and work folder, failing with what is on screen,
# waiting, finding windows, keys, the save prompt, starting the program and
# checking its exit code. Sourced after the script sets exe; session_begin
# then sets work and program_pid.

# Starts a session named $1: the Wine prefix and display the program runs on,
# a fresh work folder ($work), and a clean-up at exit that ends the program
# and removes the folder. A script with more to end defines
# session_extra_cleanup.
session_begin() {
  export WINEPREFIX="${CORVANTA_WINEPREFIX:-${WINEPREFIX:?a Wine prefix is needed}}"
  export WINEDEBUG=${SESSION_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  : "${DISPLAY:?a display is needed}"
  work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-$1.XXXXXX")
  program_pid=
  trap session_end EXIT
}

session_end() {
  if declare -F session_extra_cleanup >/dev/null; then session_extra_cleanup; fi
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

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
  if [ -n "$program_pid" ]; then
    if kill -0 "$program_pid" 2>/dev/null; then
      echo "  the program is still running" >&2
    else
      local status=0
      wait "$program_pid" || status=$?
      echo "  the program ended with exit status $status" >&2
    fi
  fi
  local report
  for report in $(find "$work" -name 'corvanta_crash_report_*.log' 2>/dev/null); do
    sed "s|^|  $(basename "$report"): |" "$report" | head -40 >&2
  done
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
# reach a disabled window. Waits for it to come and go. A small comparison
# can end between two looks: a dialog not seen within three seconds came and
# went unseen (keys_to still waits for any that shows later).
await_comparison() {
  wait_until 3 find_window '^Please Wait' >/dev/null || echo "note: no progress dialog seen" >&2
  wait_until 60 no_progress_dialog || fail "a comparison did not end"
}

# A main window can show before its comparison starts, and keys it gets
# before the comparison is shown are swallowed: waits for that comparison to
# come and go, then a moment for the window to take the view.
settle() {
  await_comparison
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
    # A comparison the key starts shows its dialog a moment later; the next
    # key, typed while the dialog is made but not yet shown, would reach it.
    sleep 0.3
  done
}

# Opens a menu of the window with Alt and its letter and, once the menu is
# open, types the keys that choose in it: a key typed before that, on a busy
# machine, reaches the window instead. CORVANTA_MENU_WAIT names the helper
# that tells an open menu.
menu_item() {
  local window=$1 menu=$2 key title
  shift 2
  keys_to "$window" "alt+$menu"
  title=$(xdotool getwindowname "$window")
  wine "${CORVANTA_MENU_WAIT:?the menu_wait helper is needed}" "$title" 30 </dev/null >/dev/null ||
    fail "the menu alt+$menu of \"$title\" did not open"
  for key in "$@"; do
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

# Nothing marks that a box will not come: a box that is shown within two
# seconds is caught.
expect_no_prompt() {
  local main=$1
  ! wait_until 2 find_window '^Corvanta' "$main" >/dev/null || fail "an unexpected box: $(xdotool getwindowname "$(find_window '^Corvanta' "$main")")"
}

start_program() {
  start_arguments=("$@")
  local folder=$1
  shift
  (cd "$folder" && exec wine "$exe" "$@" </dev/null >>"$work/program.log" 2>&1) &
  program_pid=$!
}

# Waits up to $1 seconds for the started program to show a window whose name
# matches $2, and sets shown_window to it. Under load Wine now and then fails
# before the program runs (build/wine-run starts test programs again for the
# same reason): a program that ended without showing any window is started
# once more, with a note; a second such end fails.
await_program_window() {
  local seconds=$1 pattern=$2 i status restarted=false
  shown_window=
  for ((i = 0; i < seconds * 10; i++)); do
    if shown_window=$(find_window "$pattern"); then return 0; fi
    if ! kill -0 "$program_pid" 2>/dev/null; then
      status=0
      wait "$program_pid" || status=$?
      program_pid=
      $restarted && fail "the program ended twice (exit status $status) before showing \"$pattern\""
      echo "note: the program ended (exit status $status) before showing a window; started again" >&2
      restarted=true
      start_program "${start_arguments[@]}"
    fi
    sleep 0.1
  done
  return 1
}

# Waits for the program to end and checks that it exited with 0.
expect_exit_zero() {
  local status=0
  wait_until 60 eval '! kill -0 "$program_pid" 2>/dev/null' || fail "the program did not end"
  wait "$program_pid" || status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "exit code $status after $1"
}
