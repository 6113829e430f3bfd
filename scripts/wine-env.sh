# Sourced by run.sh and test.sh: creates the Wine prefix when missing, keeps
# wineserver alive while the caller runs (each process then starts in a fraction
# of a second) and stops it again on exit.

# wine_env_start PREFIX
wine_env_start() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the Wine prefix $WINEPREFIX" >&2
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
    wine_env_show_dot_files
    wine_env_register_viewers
    wineserver -w
  else
    # A prefix made before dot files were shown or viewers were registered.
    local changed=false
    if ! grep -q '^"ShowDotFiles"="Y"' "$WINEPREFIX/user.reg" 2>/dev/null; then
      wine_env_show_dot_files
      changed=true
    fi
    if ! wine_env_viewers_registered; then
      wine_env_register_viewers
      changed=true
    fi
    if $changed; then wineserver -w; fi
  fi
  # Another run (./run.sh beside ./test.sh) may hold the prefix's server
  # already (-p then fails with exit 2): this one shares it and leaves its
  # stopping to the run that started it.
  if wineserver -p 2>/dev/null; then
    trap 'wineserver -k >/dev/null 2>&1 || true; wine_env_extra_cleanup' EXIT
  else
    echo "note: a Wine server already runs for $WINEPREFIX; sharing it" >&2
    trap 'wine_env_extra_cleanup' EXIT
  fi
}
wine_env_extra_cleanup() { :; }

# wine_env_show_dot_files: Wine marks a name that starts with a dot as hidden,
# which Windows never does (Git for Windows sets the attribute on .git
# itself); the program does not enter hidden folders, so a .config or .github
# folder would be left unread here and read on Windows. Shown as plain files,
# they compare as they would there.
wine_env_show_dot_files() {
  wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /t REG_SZ /d Y /f >/dev/null 2>&1
}

# wine_env_register_viewers: the programs the shell opens the program's help
# pages (.htm) and notices (.txt) with: a new prefix names none for these
# types, and the shell answers "no association" (31). Wine's own ones: its
# browser, which hands a page to the desktop's browser, and its notepad. Kept
# where a type already has a program (the tests' launch recorder).
wine_env_register_viewers() {
  local file
  file=$(mktemp --suffix=.reg "${TMPDIR:-/tmp}/corvanta-viewers.XXXXXX")
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Classes\\htmlfile\\shell\\open\\command]\r\n'
    printf '@="\\"C:\\\\windows\\\\system32\\\\winebrowser.exe\\" \\"%%1\\""\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Classes\\txtfile\\shell\\open\\command]\r\n'
    printf '@="\\"C:\\\\windows\\\\system32\\\\notepad.exe\\" \\"%%1\\""\r\n\r\n'
    local extension
    for extension in .htm .html .txt; do
      wine_env_type_registered "$extension" && continue
      printf '[HKEY_LOCAL_MACHINE\\Software\\Classes\\%s]\r\n' "$extension"
      if [ "$extension" = .txt ]; then printf '@="txtfile"\r\n\r\n'; else printf '@="htmlfile"\r\n\r\n'; fi
    done
  } >"$file"
  wine regedit /S "$(winepath -w "$file" 2>/dev/null)" >/dev/null 2>&1
  rm -f "$file"
}

# wine_env_type_registered EXTENSION: the prefix names a file type for it.
wine_env_type_registered() {
  grep -qF "[Software\\\\Classes\\\\$1]" "$WINEPREFIX/system.reg" 2>/dev/null
}

wine_env_viewers_registered() {
  wine_env_type_registered .htm && wine_env_type_registered .txt
}

# wine_env_warm_up: starts Wine's background processes (services, the desktop
# window of the display) once with their output going nowhere. Started by a
# test instead, they would inherit its output pipe and keep whoever reads it
# (ctest) waiting until they end.
wine_env_warm_up() {
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

# xvfb_start: a virtual display for windows when the tests run without one.
# Its keys never repeat (-r): a key that xdotool presses is released by it a
# moment later, and on a busy machine that moment can outlast the repeat
# delay, so the window would get the press twice or more, the extra presses
# queued behind the test's next keys or reaching the next test's window.
xvfb_start() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -r >"$fd_file" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 1 50); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
  wine_env_extra_cleanup() { kill "$XVFB_PID" 2>/dev/null || true; }
}

# wine_env_hold_desktop KEEPER_EXE: keeps one program on Wine's desktop until
# wineserver stops. Wine closes an unused desktop within a second, and the
# process that next needs it restarts the desktop process as a child that
# inherits its output pipe; under ctest that test then never ends.
wine_env_hold_desktop() {
  local ready
  ready=$(mktemp -u "${TMPDIR:-/tmp}/corvanta-desktop.XXXXXX")
  wine "$1" "Z:$ready" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    [ -e "$ready" ] && break
    sleep 0.1
  done
  if [ -e "$ready" ]; then
    rm -f "$ready"
  else
    echo "warning: $1 did not report holding the desktop" >&2
  fi
}
