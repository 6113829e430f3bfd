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
