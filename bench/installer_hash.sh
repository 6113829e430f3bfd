#!/usr/bin/env bash
# Times the SHA-256 that checks a downloaded installer package (64 MiB of
# random bytes, the largest package the download accepts), under Wine and
# timed inside the program, against `sha256sum` on the same file in the same
# run; the two digests must agree. Prints each time and, as its last line,
#   installer_hash ratio <ours / sha256sum>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

readonly mebibytes=64

"$root/scripts/build.sh" --target installer_hash_bench >&2
bench="$root/build/bench/installer_hash_bench.exe"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-installer-hash.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "$((mebibytes * 1024 * 1024))" /dev/urandom > "$work/package.msi"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

# Both read the file once first, so both hash from the page cache.
cat "$work/package.msi" > /dev/null
ours=$(wine "$bench" "Z:$work/package.msi" </dev/null | tr -d '\r')
our_digest=$(sed -n 's/^sha256 //p' <<<"$ours")
our_seconds=$(sed -n 's/^seconds //p' <<<"$ours")

start=$(date +%s%N)
their_digest=$(sha256sum "$work/package.msi" | cut -d' ' -f1)
end=$(date +%s%N)
their_seconds=$(python3 -c "print('%.3f' % (($end - $start) / 1e9))")

echo "sha256_hex ${our_seconds} s"
echo "sha256sum ${their_seconds} s"
if [ "$our_digest" != "$their_digest" ]; then
  echo "digests differ: ours $our_digest, sha256sum $their_digest" >&2
  exit 1
fi
echo "digests agree"
python3 -c "print('installer_hash ratio %.2f' % ($our_seconds / $their_seconds))"
