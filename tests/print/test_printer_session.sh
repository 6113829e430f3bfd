#!/usr/bin/env bash
# Printing on a real PostScript printer, in a copy of the tests' Wine prefix
# (the shared prefix has no printer and keeps none): the copy gets its own
# wineserver, the built program is first driven there without a printer
# (Ctrl+P gives one box, the window stays usable, Alt+F4 exits 0); then
# install_test_printer adds the test printer, whose jobs the spooler writes
# to a file here, the in-process printer tests run against it, their pages
# are read back with Ghostscript, and the built program prints with real keys
# (Ctrl+P, Print, Enter in the system's print dialog).
#
# Usage: test_printer_session.sh PREFIX WINE_RUN INSTALLER KEEPER DEVICE_TESTS CORVANTA_EXE
set -euo pipefail
shared_prefix=$1
wine_run=$(realpath "$2") installer=$(realpath "$3") keeper=$(realpath "$4")
device_tests=$(realpath "$5") exe=$(realpath "$6")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${DISPLAY:?a display is needed}"
[ -f "$shared_prefix/system.reg" ] || { echo "no Wine prefix at $shared_prefix" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-printer.XXXXXX")
program_pid=
keeper_pid=
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
  fi
  # Only the copy's own wineserver and its processes.
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  if [ -n "$keeper_pid" ]; then wait "$keeper_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/../support/program_session.sh"

cp -a --reflink=auto "$shared_prefix" "$work/prefix"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=${SESSION_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p
# Wine's background processes and the desktop started with their output
# going nowhere, as test.sh does for the shared prefix.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
ready=$work/desktop-held
wine "$keeper" "$(windows_path "$ready")" </dev/null >/dev/null 2>&1 &
keeper_pid=$!
wait_until 20 test -e "$ready" || echo "note: the desktop keeper did not report" >&2

session=$work/session
mkdir -p "$session"
printf 'one\r\ntwo\r\nthree\r\n' > "$session/a.txt"
printf 'one\r\n2\r\nthree\r\n' > "$session/b.txt"

# --- No printer: Ctrl+P answers with one box, twice --------------------------
: > "$session/corvanta.ini"
start_program "$session" a.txt b.txt
await_program_window 60 '^Corvanta' || fail "no main window"
main=$shown_window
settle
for attempt in 1 2; do
  keys_to "$main" ctrl+p
  box=
  wait_until 30 eval 'box=$(find_window "^Corvanta" "$main")' || fail "Ctrl+P without a printer showed no box ($attempt)"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_until 30 window_gone "$box" || fail "the no-printer box stayed"
  expect_no_prompt "$main"
  find_window '^Print$' >/dev/null && fail "the Print dialog opened without a printer"
done
keys_to "$main" alt+F4
expect_exit_zero "Alt+F4 after Print without a printer"

# --- The test printer ----------------------------------------------------------
job=$work/job.ps
wine "$installer" "$(windows_path "$here/test_printer.ppd")" "$job" </dev/null || fail "the test printer was not installed"

# In process: its device blocks, fonts and the real spooler.
CORVANTA_WINEPREFIX="$WINEPREFIX" "$wine_run" "$device_tests" || fail "the in-process printer tests failed"

# Pages 3 to 5 of 10 as printed: their footers, in order, and no others.
pages=$(gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- "$job.pages3to5" 2>&1 | grep -o 'Page [0-9]* of [0-9]*' || true)
[ "$(echo "$pages" | tr '\n' '|')" = "Page 3 of 10|Page 4 of 10|Page 5 of 10|" ] ||
  fail "the printed pages are not pages 3 to 5 of 10: $(echo "$pages" | tr '\n' '|')"

# Three-page jobs on each paper size and orientation: every line printed once,
# whole (a line cut by the footer comes again on the next page), in order.
[ -s "$job.rows" ] || fail "the device tests kept no jobs of numbered lines"
while read -r name lines count; do
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- "$(dirname "$job")/$name" 2>&1 |
    awk -v lines="$lines" -v pages="$count" -f "$here/printed_rows_check.awk" ||
    fail "$name: the pages read back are not as printed"
done < "$job.rows"

# --- The built program prints with real keys ---------------------------------
rm -f "$job"
: > "$session/corvanta.ini"
start_program "$session" a.txt b.txt
await_program_window 60 '^Corvanta' || fail "no main window"
main=$shown_window
settle
keys_to "$main" ctrl+p
ours=
wait_until 30 eval 'ours=$(find_window "^Print$")' || fail "Ctrl+P with a printer opened no Print dialog"
xdotool windowfocus --sync "$ours"
xdotool key Return
system=
wait_until 30 eval 'system=$(find_window "^Print$" "$ours")' || fail "Print opened no system print dialog"
xdotool windowfocus --sync "$system"
xdotool key Return
printed_page_one() {
  [ -s "$job" ] && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- "$job" 2>/dev/null | grep -q 'Page 1 of'
}
wait_until 60 printed_page_one || fail "the job holds no \"Page 1 of\""
wait_until 30 window_gone "$ours" || fail "the Print dialog stayed after printing"
expect_no_prompt "$main"
keys_to "$main" alt+F4
expect_exit_zero "Alt+F4 after printing"
grep -q "^PrinterName=Corvanta Test Printer" "$session/corvanta.ini" || fail "the printer was not remembered"
echo "printer session passed"
