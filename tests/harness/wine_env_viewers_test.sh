#!/usr/bin/env bash
# The Wine prefix that run.sh and test.sh make (scripts/wine-env.sh) opens the
# program's help pages with Wine's browser and its notices with notepad, so
# the shell never answers "no association" there. A prefix made before gets
# them at its next start; a type that already has a program keeps it.
#   wine_env_viewers_test.sh WINE_ENV_SCRIPT
set -euo pipefail
source "$1"

work=$(mktemp -d)
prefix=$work/prefix
wine_env_extra_cleanup() {
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap 'wineserver -k >/dev/null 2>&1 || true; wine_env_extra_cleanup' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The default value of a key of the merged classes root, which the shell reads.
class_value() {
  { wine reg query "HKCR\\$1" /ve 2>/dev/null || true; } | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'
}

expect_class() {
  local got
  got=$(class_value "$1")
  [[ $got == $2 ]] || fail "$3: HKCR\\$1 is '$got'"
}

expect_viewers() {
  expect_class .htm htmlfile "$1"
  expect_class .txt txtfile "$1"
  expect_class 'htmlfile\shell\open\command' '*winebrowser.exe*%1*' "$1"
  expect_class 'txtfile\shell\open\command' '*notepad.exe*%1*' "$1"
}

# A new prefix.
wine_env_start "$prefix"
expect_viewers "a new prefix"
expect_class .html htmlfile "a new prefix"
for program in winebrowser.exe notepad.exe; do
  [ -f "$prefix/drive_c/windows/system32/$program" ] || fail "the prefix has no $program"
done

# A prefix made before: no types for .htm and .txt, another program for .html.
for extension in .htm .txt .html; do
  wine reg delete "HKLM\\Software\\Classes\\$extension" /f >/dev/null 2>&1 || fail "cannot remove $extension"
done
wine reg add 'HKLM\Software\Classes\.html' /ve /d Other.Viewer /f >/dev/null 2>&1
# The registry reaches system.reg, which the start reads, when the server ends.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
[ -z "$(class_value .htm)" ] || fail "the old prefix still names a type for .htm"

wine_env_start "$prefix"
expect_viewers "a prefix made before"
expect_class .html Other.Viewer "a type with a program of its own"
echo "the prefix opens .htm with winebrowser and .txt with notepad"
