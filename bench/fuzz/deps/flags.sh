# The flags every native fuzzing compile and link gets: the sanitizers, the
# fuzzer's coverage without its main, and debugging lines for the reports.
# Recoverable UndefinedBehaviorSanitizer checks, so that a report can be
# suppressed by kind and file (bench/fuzz/ubsan.supp); the fuzzer's options
# make every other one end the run. No alignment check: the codecs read
# words from byte buffers on purpose, which x86-64 allows.
native_fuzz_flags=(-O1 -g -gline-tables-only -fno-omit-frame-pointer
  -fsanitize=address,undefined -fno-sanitize=alignment,function,vptr
  -fsanitize=fuzzer-no-link)
