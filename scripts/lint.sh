#!/usr/bin/env bash
# Checks src/ against .clang-format (nothing to reformat) and .clang-tidy (no
# finding), on the MinGW build's own compile commands. Exits non-zero on the
# first kind of finding it reports. See docs/checks.md.
#
#   scripts/lint.sh                 all of src/
#   scripts/lint.sh FILE...         only these sources (paths under src/)
#   LINT=format scripts/lint.sh     only the format check (LINT=tidy: only clang-tidy)
#   JOBS=4 scripts/lint.sh          clang-tidy processes side by side (default 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

clang_format=${CLANG_FORMAT:-clang-format-14}
clang_tidy=${CLANG_TIDY:-clang-tidy-14}
run_clang_tidy=${RUN_CLANG_TIDY:-run-clang-tidy-14}
jobs=${JOBS:-2}
what=${LINT:-all}

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'src/*.c')
fi

status=0
started=$SECONDS

if [ "$what" = all ] || [ "$what" = format ]; then
  echo "clang-format: ${#files[@]} files" >&2
  if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" --dry-run -Werror; then
    echo "clang-format: the files above differ from .clang-format; '$clang_format -i FILE' rewrites one" >&2
    status=1
  fi
fi

if [ "$what" = all ] || [ "$what" = tidy ]; then
  # clang-tidy reads the flags of each source from the build's compile commands,
  # and the generated headers must exist: build once if there is no build yet.
  if [ ! -f build/compile_commands.json ]; then
    scripts/build.sh
  fi
  compiler=$(python3 -c 'import json, shlex, sys
print(shlex.split(json.load(open(sys.argv[1]))[0]["command"])[0])' build/compile_commands.json)
  # clang knows the MinGW target but not where this GCC keeps its C++ library
  # headers: hand it the compiler's own C++ include folders.
  mapfile -t cxx_includes < <(echo | "$compiler" -x c++ -E -v - 2>&1 >/dev/null |
    sed -n '/#include <...> search starts here:/,/End of search list./p' | sed -n 's/^ \(.*\/c++.*\)$/\1/p')
  tidy_args=(-extra-arg=--target=x86_64-w64-mingw32
             # The build's GCC flags that clang does not know.
             -extra-arg=-Wno-unknown-warning-option
             # clang 14 cannot parse libstdc++ 12's <source_location>: a stand-in.
             "-extra-arg=-isystem$root/scripts/lint-include")
  for dir in "${cxx_includes[@]}"; do
    tidy_args+=("-extra-arg=-isystem$dir")
  done

  # Sources are what the compile commands list; a header is checked through
  # the sources that include it (.clang-tidy's HeaderFilterRegex).
  sources=()
  for file in "${files[@]}"; do
    case "$file" in
      *.cpp | *.c) sources+=("$root/$file") ;;
    esac
  done
  if [ $# -eq 0 ]; then
    sources=("$root/src/")
  fi
  if [ ${#sources[@]} -gt 0 ]; then
    # run-clang-tidy takes regular expressions: match each path exactly.
    patterns=()
    for source in "${sources[@]}"; do
      patterns+=("^$(printf '%s' "$source" | sed 's/[.[\*^$()+?{|]/\\&/g')")
    done
    echo "clang-tidy: ${#sources[@]} source pattern(s), $jobs at a time" >&2
    # Only findings are shown: not the command run-clang-tidy prints for each
    # file, nor clang's count of the warnings it kept quiet in system headers.
    tidy_binary=$(command -v "$clang_tidy")
    # The build compiles its files in batches: clang-tidy gets each source's
    # own command.
    commands=$(mktemp -d)
    trap 'rm -rf "$commands"' EXIT
    python3 scripts/per_source_commands.py build "$commands"
    if ! "$run_clang_tidy" -quiet -j "$jobs" -p "$commands" -clang-tidy-binary "$tidy_binary" \
      "${tidy_args[@]}" "${patterns[@]}" \
      2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2) \
      > >(grep -v -F "$tidy_binary " || true); then
      echo "clang-tidy: findings above" >&2
      status=1
    fi
  fi
fi

echo "lint: $((SECONDS - started)) s, $([ $status -eq 0 ] && echo clean || echo findings)" >&2
exit $status
