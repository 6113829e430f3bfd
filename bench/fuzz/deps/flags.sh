# The flags every native compile and link of the fuzzing gets, by
# NATIVE_FLAVOUR (bench/fuzz/build-native-deps.sh).
#
# fuzz: the sanitizers, the fuzzer's coverage without its main, and
# debugging lines for the reports. Recoverable UndefinedBehaviorSanitizer
# checks, so that a report can be suppressed by kind and file
# (bench/fuzz/ubsan.supp); the fuzzer's options make every other one end the
# run. No alignment check: the codecs read words from byte buffers on
# purpose, which x86-64 allows.
#
# coverage: the compiler's source coverage and nothing else, for counting
# what a corpus reaches (bench/fuzz/coverage.sh).
case ${NATIVE_FLAVOUR:-fuzz} in
  fuzz)
    native_fuzz_flags=(-O1 -g -gline-tables-only -fno-omit-frame-pointer
      -fsanitize=address,undefined -fno-sanitize=alignment,function,vptr
      -fsanitize=fuzzer-no-link) ;;
  coverage)
    native_fuzz_flags=(-O1 -g -gline-tables-only -fno-omit-frame-pointer
      -fprofile-instr-generate -fcoverage-mapping) ;;
  *)
    echo "NATIVE_FLAVOUR is fuzz or coverage, not ${NATIVE_FLAVOUR}" >&2
    exit 2 ;;
esac

# Sources compiled without optimisation whatever their build asks for:
# LibRaw's DCB demosaicing took 17 minutes to optimise under the sanitizers
# (6 s unoptimised), and FreeImage never asks LibRaw for it (it sets AHD).
slow_sources=(dcb_demosaic.cpp)

# Prints -O0 when a compile line names one of slow_sources.
unoptimised_flag() {
  local argument slow
  for argument in "$@"; do
    for slow in "${slow_sources[@]}"; do
      [[ $argument == "$slow" || $argument == */"$slow" ]] && { echo -O0; return; }
    done
  done
}
