# Sourced after deps/lib.sh when bench/fuzz/build-native-deps.sh runs a
# recipe: the same recipes and patches as the Windows build, compiled for
# this Linux host with clang, AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage. The compilers are wrappers that add those flags to
# every compile and link, since some recipes pass flags of their own that
# replace CFLAGS (LibRaw's make, jxrlib's direct compiles).
here_native=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export CC="$here_native/cc" CXX="$here_native/c++"
export AR=llvm-ar-14 RANLIB=llvm-ranlib-14 STRIP=llvm-strip-14
unset RC WINDRES
export CFLAGS="-I$PREFIX/include" CXXFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"

# FreeImage.h defines _WINDOWS_ on this host too, and jxrlib's guiddef.h then
# makes a GUID's first field an unsigned long: 8 bytes here, 4 on Windows,
# so FreeImage's JPEG XR plugin would see 24-byte GUIDs where jxrlib made
# 16-byte ones. The installed header keeps jxrlib's own layout.
if [ -f "$PREFIX/include/jxrlib/guiddef.h" ]; then
  sed -i 's/^#if defined(_WINDOWS_) || !__LP64__$/#if !__LP64__/' "$PREFIX/include/jxrlib/guiddef.h"
  grep -q '^#if !__LP64__$' "$PREFIX/include/jxrlib/guiddef.h"
fi
