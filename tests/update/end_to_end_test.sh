#!/bin/bash
# An update installed for real. In a mount namespace of its own a hosts file
# maps the product host to 127.0.0.1, where the test server answers on port
# 443 with the feed and the packages. The "old" package is installed with
# msiexec; the driver checks the feed at its built-in location, downloads and
# checks the package and hands it to a copy of the real program, which runs
# /apply-update from the download folder: Windows Installer puts the "new"
# package in place and the installed (stub) program is started again. A
# package with one byte changed is refused before anything is installed.
#   end_to_end_test.sh PYTHON SERVER_SCRIPT CERTS WINEPREFIX WINE_RUN DRIVER_EXE
#                      PROGRAM_EXE FIXTURES PRODUCT_HOST OLD_VERSION NEW_VERSION
# Needs root (unshare, mount, port 443).
set -euo pipefail
python=$1 server=$2 certs=$3 prefix=$4 wine_run=$5 driver=$6 program=$7 fixtures=$8 host=$9
old_version=${10} new_version=${11}

if [ "$(id -u)" -ne 0 ]; then
  echo "end_to_end_test.sh: needs root for its mount namespace and port 443" >&2
  exit 1
fi
if [ -z "${CORVANTA_END_TO_END_NAMESPACE:-}" ]; then
  exec env CORVANTA_END_TO_END_NAMESPACE=1 unshare --mount -- bash "$0" "$@"
fi

# A bound for a copy that hangs (a box nobody answers): the test decides by
# what the installing copy did, and on a loaded machine Windows Installer
# alone can take minutes.
readonly install_wait_seconds=400
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
install_dir="$prefix/drive_c/Program Files/Corvanta"
temp_dir=$(echo "$prefix"/drive_c/users/*/Temp)

mount --make-rprivate /
scratch=$(mktemp -d)
uninstall() {
  wine msiexec /x "Z:$fixtures/new.msi" /qn >/dev/null 2>&1 || true
  wine msiexec /x "Z:$fixtures/old.msi" /qn >/dev/null 2>&1 || true
}
cleanup() {
  uninstall
  umount /etc/hosts 2>/dev/null || true
  rm -rf "$scratch"
  for folder in $(comm -13 <(echo "$folders_before") <(download_folders)); do rm -rf "$temp_dir/$folder"; done
}
download_folders() { ls "$temp_dir" 2>/dev/null | grep '^Corvanta-update-' | sort || true; }
folders_before=$(download_folders)
trap cleanup EXIT
{ cat /etc/hosts; echo "127.0.0.1 $host www.$host"; } >"$scratch/hosts"
mount --bind "$scratch/hosts" /etc/hosts

installed_version() {
  wine reg query 'HKLM\Software\Tallowen\Corvanta' /v Version /reg:64 2>/dev/null | tr -d '\r' |
    awk '$1 == "Version" { print $3 }'
}

uninstall
rm -f "$install_dir/restarted.txt"
wine msiexec /i "Z:$fixtures/old.msi" /qn
[ "$(installed_version)" = "$old_version" ] || { echo "FAIL: the old package did not install" >&2; exit 1; }

mkdir -p "$scratch/root/norvo"
package="Corvanta-$new_version-x64.msi"
sha=$(sha256sum "$fixtures/new.msi" | cut -d' ' -f1)
printf 'version=%s\nurl=https://%s/download\nmsi_url=https://%s/files/%s\nmsi_sha256=%s\n' \
  "$new_version" "$host" "$host" "$package" "$sha" >"$scratch/root/norvo/version.txt"
cp "$scratch/root/norvo/version.txt" "$scratch/root/version.txt"

run_driver() {
  "$python" "$server" --certs "$certs" --port 443 --root "$scratch/root" -- \
    "$wine_run" "$driver" "Z:${program//\//\\}" "Z:$fixtures/root.cer"
}

# A changed package: refused after the download, nothing installed, no folder left.
cp "$fixtures/new-changed.msi" "$scratch/root/$package"
status=0
run_driver || status=$?
[ "$status" -eq 2 ] || { echo "FAIL: the changed package was not refused (driver exit $status)" >&2; exit 1; }
[ "$(installed_version)" = "$old_version" ] || { echo "FAIL: the changed package was installed" >&2; exit 1; }
[ "$(download_folders)" = "$folders_before" ] || { echo "FAIL: a download folder remains" >&2; exit 1; }
echo "the changed package was refused"

# The real package: installed, the program started again, the package gone.
cp "$fixtures/new.msi" "$scratch/root/$package"
run_driver
folder=$(comm -13 <(echo "$folders_before") <(download_folders) | head -n 1)
[ -n "$folder" ] || { echo "FAIL: no download folder" >&2; exit 1; }
apply_log="$temp_dir/$folder/apply-update.log"

# The installing copy runs from the download folder, whose name is its own.
installing_copy_runs() { pgrep -f -- "$folder" >/dev/null; }
restarted() { grep -q 'started again as process' "$apply_log" 2>/dev/null; }
installed() { [ "$(installed_version)" = "$new_version" ] && [ -f "$install_dir/restarted.txt" ]; }
# What a failed run leaves to tell why: the installing copy's log, the end of
# the installer's, and the update's processes still running.
fail_with_logs() {
  local install_log="$temp_dir/$folder/install.log"
  {
    echo "FAIL: $*"
    echo "--- $apply_log"
    if [ -f "$apply_log" ]; then tr -d '\r' <"$apply_log"; else echo "(none)"; fi
    echo "--- the end of $install_log"
    if [ -f "$install_log" ]; then tr -d '\0\r' <"$install_log" | tail -n 40; else echo "(none)"; fi
    echo "--- processes of the update still running"
    pgrep -af -- "$folder|msiexec|Corvanta.exe" || echo "(none)"
  } >&2
  exit 1
}

# Until the installed program has written its record, or the installing copy
# has ended without starting it again; the bound only ends a copy that hangs.
waited=0
until installed; do
  if ! installing_copy_runs && ! restarted; then
    installed || fail_with_logs "the installing copy ended without starting the installed program again"
  fi
  [ "$waited" -lt "$install_wait_seconds" ] || fail_with_logs "not installed and started again in ${install_wait_seconds} s"
  sleep 1
  waited=$((waited + 1))
done
for _ in $(seq 20); do [ -e "$temp_dir/$folder/$package" ] || break; sleep 1; done
[ ! -e "$temp_dir/$folder/$package" ] || { echo "FAIL: the package was not deleted" >&2; exit 1; }
[ -f "$temp_dir/$folder/install.log" ] || { echo "FAIL: install.log is missing" >&2; exit 1; }
echo "$new_version installed from https://$host/norvo/version.txt"
