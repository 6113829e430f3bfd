#!/bin/bash
# The update check with its built-in feed location, for real: in a mount
# namespace of its own, a hosts file maps the product host and its www. form
# to 127.0.0.1, where the test server answers on port 443 with a certificate
# for both names; the probe then checks without any override.
#   product_host_test.sh PYTHON SERVER_SCRIPT CERTS WINE_RUN PROBE_EXE PRODUCT_HOST
# Needs root (unshare, mount, port 443). Port 443 is the machine's: the
# server waits for it while another run holds it.
set -euo pipefail
python=$1 server=$2 certs=$3 wine_run=$4 probe=$5 host=$6

if [ "$(id -u)" -ne 0 ]; then
  echo "product_host_test.sh: needs root for its mount namespace and port 443" >&2
  exit 1
fi
if [ -z "${CORVANTA_PRODUCT_HOST_NAMESPACE:-}" ]; then
  # The interpreter itself, not a shim that may not work in the namespace.
  real_python=$("$python" -c 'import sys; print(sys.executable)')
  shift
  # Only the mount namespace: Wine's sockets live in the wineserver, which
  # may run outside, so the server listens on the machine's own loopback.
  exec env CORVANTA_PRODUCT_HOST_NAMESPACE=1 unshare --mount -- bash "$0" "$real_python" "$@"
fi

mount --make-rprivate /
scratch=$(mktemp -d)
trap 'umount /etc/hosts 2>/dev/null || true; rm -rf "$scratch"' EXIT
{ cat /etc/hosts; echo "127.0.0.1 $host www.$host"; } >"$scratch/hosts"
mount --bind "$scratch/hosts" /etc/hosts

mkdir -p "$scratch/root/norvo"
printf 'version=9.8.7\nurl=https://www.%s/download\n' "$host" >"$scratch/root/norvo/version.txt"

output=$("$python" "$server" --certs "$certs" --port 443 --root "$scratch/root" -- "$wine_run" "$probe" 2>&1) || {
  echo "$output"
  echo "FAIL: the check with the built-in location got no feed" >&2
  exit 1
}
echo "$output"
expected="feed ok 9.8.7 https://www.$host/download"
if ! grep -qxF "$expected" <<<"$(tr -d '\r' <<<"$output")"; then
  echo "FAIL: expected \"$expected\"" >&2
  exit 1
fi
echo "the feed arrived from https://$host/norvo/version.txt"
