#!/usr/bin/env bash
# Lists the includes that run back up inside the engine, where the layers read
# file -> item -> compare: from src/file/ into src/item/ or src/compare/, and
# from src/item/ into src/compare/. Prints each arrow, then the counts.
set -euo pipefail
cd "$(dirname "$0")/.."

arrows() {  # from-folder, folders-above (a regex)
  grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src/"$1"/*.h src/"$1"/*.cpp |
    awk -v above="$2" -F'"' '{ split($1, at, ":"); if ($2 ~ "^(" above ")/") print at[1] " -> " $2 }'
}

file_up=$(arrows file 'item|compare')
item_up=$(arrows item 'compare')
[ -n "$file_up" ] && echo "$file_up"
[ -n "$item_up" ] && echo "$item_up"
count() { [ -n "$1" ] && wc -l <<<"$1" || echo 0; }
echo "src/file -> src/item|src/compare: $(count "$file_up")"
echo "src/item -> src/compare: $(count "$item_up")"
