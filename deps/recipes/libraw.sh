# LibRaw through its Makefile.mingw, library target only, with the cross tools
# (the Makefile calls plain ar and ranlib). The Makefile compiles everything
# with LIBRAW_NOTHREADS, which keeps decoder state in static variables; that is
# dropped so the state lives in each LibRaw object and images can be decoded
# on several threads at once. LIBRAW_NODLL: a static library, no dllexport.
#
# A file is a raw only by its signature: LibRaw also takes a file of no known
# kind for a headerless raw of some camera when its size is one in a table,
# and a text of 307,200 bytes became a 640 x 480 picture
# (signature-only.patch).
patch -d "$SRC" -p1 --quiet <"$HERE/libraw/signature-only.patch"
grep -q 'only by what its bytes say' "$SRC/src/metadata/identify.cpp"
# Every file no earlier codec claims, and every TIFF, goes through LibRaw's
# identification, so its parsers must end on any file (parse-bounds.patch):
# RIFF lists, QuickTime atoms and Leaf packets nest no deeper than 32 levels
# (8,000 nested lists or 120,000 nested atoms overflowed the stack); a Leaf
# packet's packets are walked within its content, each packet once (the walk
# went on to the file's end again at every level: 40 packets took minutes);
# and identification may make no more than 16 million reads and seeks and 16
# for each byte of the file, past which the file is given up as corrupt (an
# EXIF directory whose 500 entries all name one table of 20,000 entries took
# 400 million).
patch -d "$SRC" -p1 --quiet <"$HERE/libraw/parse-bounds.patch"
grep -q 'LIBRAW_IDENTIFY_IO_FLOOR' "$SRC/src/utils/open.cpp"
# What fuzzing found (fuzzed-files.patch): a TIFF NewSubfileType that is a
# NaN or past an int was converted to an int as it came; a mosaic whose
# pattern names a fourth colour was demosaicked by AHD or PPG, which index
# past their pixels with it (VNG, which fills any colour, takes it); AHD's
# homogeneity squared chroma differences past an int; a colour multiplier
# that is huge or no number made a scaled sample past an int; and a lossless
# JPEG difference of no bits, or of a length past 16 from a table never
# filled, shifted by -1 or past the word; a CFA pattern and colour table
# read before anything was written to them made a file decode differently
# from run to run; and a Kodak thumbnail larger than the main picture was
# read into a buffer made for the main picture's pixels; a DNG black level,
# black level delta or default crop past an unsigned, or no number, was
# converted to an unsigned as it came (a BlackLevelDeltaV added to a
# BlackLevel near 2^32).
patch -d "$SRC" -p1 --quiet <"$HERE/libraw/fuzzed-files.patch"
grep -q 'A damaged entry can be a NaN' "$SRC/src/metadata/tiff.cpp"
grep -q 'mosaic_of_three_colours()' "$SRC/src/postprocessing/dcraw_process.cpp"
grep -q 'scaled_sample(val, scale_mul' "$SRC/src/postprocessing/postprocessing_utils.cpp"
grep -q 'tab\[256\] = {0}' "$SRC/src/metadata/tiff.cpp"
grep -q 'read past it' "$SRC/src/utils/thumb_utils.cpp"
grep -q 'unsigned_level(black + num' "$SRC/src/metadata/tiff.cpp"
cp -a "$SRC/." "$BUILD/src"
cd "$BUILD/src"
sed -i -e 's/-DLIBRAW_NOTHREADS//' -e "s/^\tar /\t$AR /" -e "s/^\tranlib /\t$RANLIB /" Makefile.mingw
mkdir -p object lib
make -f Makefile.mingw -j "$JOBS" lib/libraw.a CC="$CC" CXX="$CXX" \
  CFLAGS="-O2 -I. -w -DLIBRAW_NODLL" >build.log 2>&1 || { tail -30 build.log >&2; exit 1; }
install -D -m644 lib/libraw.a "$PREFIX/lib/libraw.a"
install -D -m644 -t "$PREFIX/include/libraw" libraw/*.h
# htonl and friends come from Winsock.
write_pc libraw 0.20 "-lraw -lws2_32"
sed -i 's|^Cflags:.*|Cflags: -I${includedir} -DLIBRAW_NODLL|' "$PREFIX/lib/pkgconfig/libraw.pc"
