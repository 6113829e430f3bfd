# jxrlib (JPEG XR). Its Makefile is for Linux hosts only, so the two libraries
# are compiled here directly. Fixes for 64-bit Windows:
#  - WIN32 is undefined: with it the sources expect MSVC and the Windows SDK;
#    the __ANSI__ code path is the portable one.
#  - ansi.h sizes pointer integers by __LP64__, which LLP64 Windows lacks, so
#    pointers would be cut to 32 bits; _WIN64 counts as 64-bit too.
#  - strcodec.c defines its own _byteswap_ulong on non-Windows, which clashes
#    with the one MinGW's stdlib.h declares; use MinGW's.
#
# A decoder whose making meets a refused allocation frees what it had made,
# and one left by a decode that failed partway goes with its image decoder
# (refused-allocations.patch): both were lost.
#
# Damaged files found by fuzzing (fuzzed-files.patch): the signature was
# searched for in eight bytes with no zero after them; a run at a block's
# start past the run table; and the header fields that only an assertion
# checked (an orientation, a metadata type, one bit a pixel with colour
# planes), which the Windows build keeps and which ended the program, now
# refuse the file. The transform and dequantisation arithmetic of a damaged
# stream overflows: -fwrapv makes that wrap, as the code expects, instead of
# leaving it undefined. A container whose pixel format disagrees with its
# stream's colour format, bit depth or channels is refused: the caller's
# buffer is made for the one and the decoder wrote the other, past it. In
# the stream, a colour format or bit depth past the codec's tables, an
# internal colour format of no channels (which left the macroblock buffers
# unmade), a pixel unit too small for what the stream decodes to, and a
# colour format a depth is not written in (assertions) refuse the file; and
# a decoder's interleaved alpha plane is freed with it, as are the offset
# tables the plane makes again over the image's (both leaked, 40 KB to
# 1.8 MB a decode).
patch -d "$SRC" -p1 --quiet <"$HERE/jxrlib/refused-allocations.patch"
grep -q 'FreeUnfinishedStrDec' "$SRC/image/decode/strdec.c"
patch -d "$SRC" -p1 --quiet <"$HERE/jxrlib/fuzzed-files.patch"
grep -q 'memcmp(szMS, "WMPHOTO", 7)' "$SRC/image/decode/strdec.c"
grep -q 'ContainerAgreesWithStream' "$SRC/jxrgluelib/JXRGlueJxr.c"
# A descriptive tag given twice in a file's directory read its second value
# over the first, whose copy was lost (repeated-tags.patch).
patch -d "$SRC" -p1 --quiet <"$HERE/jxrlib/repeated-tags.patch"
grep -q 'a tag given again replaces its value' "$SRC/jxrgluelib/JXRGlueJxr.c"
cp -a "$SRC/." "$BUILD/src"
cd "$BUILD/src"
sed -i 's/^#if __LP64__$/#if defined(__LP64__) || defined(_WIN64)/' image/sys/ansi.h
sed -i 's/^#if (defined(WIN32) && !defined(UNDER_CE)) || (defined(UNDER_CE) && defined(_ARM_))$/#if defined(_WIN32) || (defined(UNDER_CE) \&\& defined(_ARM_))/' \
  image/sys/strcodec.c
grep -q '_WIN64' image/sys/ansi.h && grep -q '^#if defined(_WIN32) ||' image/sys/strcodec.c

flags="-O2 -w -fwrapv -UWIN32 -D__ANSI__ -DDISABLE_PERF_MEASUREMENT -I. -Icommon/include -Iimage/sys -Ijxrgluelib"
codec=(image/sys/{adapthuff,image,strcodec,strPredQuant,strTransform,perfTimerANSI}.c
       image/decode/{decode,postprocess,segdec,strdec,strInvTransform,strPredQuantDec,JXRTranscode}.c
       image/encode/{encode,segenc,strenc,strFwdTransform,strPredQuantEnc}.c)
glue=(jxrgluelib/{JXRGlue,JXRMeta,JXRGluePFC,JXRGlueJxr}.c)
printf '%s\n' "${codec[@]}" "${glue[@]}" | xargs -P "$JOBS" -I{} sh -c "$CC $flags -c {} -o {}.o"
$AR rcs libjpegxr.a "${codec[@]/%/.o}"
$AR rcs libjxrglue.a "${glue[@]/%/.o}"

install -D -m644 -t "$PREFIX/lib" libjpegxr.a libjxrglue.a
# Same header layout as Debian's libjxr-dev (include/jxrlib), which FreeImage expects.
install -D -m644 -t "$PREFIX/include/jxrlib" common/include/*.h image/sys/*.h \
  image/decode/*.h image/encode/*.h image/x86/*.h jxrgluelib/*.h
# The .pc leaves include/jxrlib off the include path on purpose: its guiddef.h
# would shadow MinGW's and break windows.h for every consumer of freeimage.pc.
write_pc libjxr 1.1 "-ljxrglue -ljpegxr"
