# ISO 9660 names other than Joliet's (Rock Ridge's, the volume's own) are
# taken in the current locale only; iso9660-hdrcharset.patch lets them be
# read in a named character set, as tar and zip names are.
patch -d "$SRC" -p1 --quiet <"$HERE/archive/iso9660-hdrcharset.patch"
grep -q 'opt_sconv' "$SRC/libarchive/archive_read_support_format_iso9660.c"
# Tiny inputs keep 3.6.2 reading without end, with memory growing until it
# is killed or at full processor and flat memory; later releases end them,
# and so do these mends:
# - gzip-header-name-bound.patch: a gzip header's name or comment longer than
#   1 MiB fails the reading with that reason (a stream that unpacks into gzip
#   headers whose name never ends was read ahead without end), and so does a
#   member's header that begins as one and is cut short or damaged: neither
#   is taken for the end of the data, which hid the members after it;
# - 7zip-counts-within-header.patch: no count of folders, packed streams,
#   unpacked streams or files may be larger than the header bytes left to
#   describe them (one claiming a hundred million folders was allocated and
#   walked);
# - iso9660-ce-loop-zisofs-tail.patch: a Rock Ridge continuation area must lie
#   past the last one read for its file (two that named each other were read
#   in turn for ever). It also hands on the last blocks of a zisofs file that
#   are all zeros, which take no bytes of the image and were dropped, so that
#   such a file ended early; and a second name of a zisofs file, which has no
#   body of its own, no longer hands on that tail as zeros of its own.
# - xar-link-loops.patch: a xar file linked twice (two "link" attributes)
#   fails the reading, as in 3.8: it joined its list of links twice, which
#   was then walked round for ever. With Expat, a failure in one element is no
#   longer overwritten by the elements after it in the same block (the
#   failure was lost and the reading went on); and a base64 text of odd
#   length is no longer read on past its end.
# - warning-texts.patch: every text libarchive sets while it reads a header
#   is kept (archive_error_texts), not only the last, so that a warning known
#   to be harmless cannot hide one before it; the tar reader's two sparse-map
#   warnings, which had no text, name themselves.
for mend in gzip-header-name-bound 7zip-counts-within-header iso9660-ce-loop-zisofs-tail xar-link-loops warning-texts; do
  patch -d "$SRC" -p1 --quiet <"$HERE/archive/$mend.patch"
done
grep -q 'GZIP_HEADER_NAME_TOO_LONG' "$SRC/libarchive/archive_read_support_filter_gzip.c"
grep -q 'zisofs_zero_tail' "$SRC/libarchive/archive_read_support_format_iso9660.c"
grep -q 'archive_error_texts' "$SRC/libarchive/archive.h"
grep -q 'File with multiple link attributes' "$SRC/libarchive/archive_read_support_format_xar.c"
# The program only reads archives: the writers, the disk readers and writers
# and extraction are left out of the library, a third of its compile.
sed -i -E -e '/^ *archive_(write|read_disk|read_extract)[a-z0-9_]*\.c$/d' \
  -e '/LIST\(APPEND libarchive_SOURCES archive_(read|write)_disk_windows\.c\)/d' \
  "$SRC/libarchive/CMakeLists.txt"
if grep -E -q '(archive_write|archive_read_disk|archive_read_extract)[a-z0-9_]*\.c' "$SRC/libarchive/CMakeLists.txt"; then
  echo "libarchive's source list still names writers or disk access" >&2
  exit 1
fi
# Read side only. The Windows crypto (CNG/bcrypt) backend serves AES zip, so no
# OpenSSL; WINDOWS_VERSION=WIN7 keeps the CNG code paths. libarchive probes
# for "Bcrypt.h" with a capital B: give it a folder with that name. Expat
# (static: XML_STATIC) gives the xar reader its XML parser.
mkdir -p "$BUILD/shim"
echo '#include <bcrypt.h>' >"$BUILD/shim/Bcrypt.h"
export CFLAGS="$CFLAGS -I$BUILD/shim -DXML_STATIC"
cmake_configure "$SRC" -DWINDOWS_VERSION=WIN7 -DENABLE_CNG=ON \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
  -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=ON -DENABLE_ICONV=OFF -DENABLE_LZO=OFF \
  -DENABLE_PCREPOSIX=OFF -DENABLE_LIBB2=OFF -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE \
  -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_LZ4=ON \
  -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
  -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_WERROR=OFF \
  -DCMAKE_C_FLAGS="$CFLAGS"
# Only the static library: the shared one would need its own import set.
cmake_compile archive_static
# The xar reader is there only when the configure found Expat.
grep -q '#define HAVE_LIBEXPAT 1' "$BUILD/cmake/config.h"
install -D -m644 "$BUILD/cmake/libarchive/libarchive_static.a" "$PREFIX/lib/libarchive.a"
install -D -m644 "$SRC/libarchive/archive.h" "$PREFIX/include/archive.h"
install -D -m644 "$SRC/libarchive/archive_entry.h" "$PREFIX/include/archive_entry.h"
write_pc libarchive 3.6 "-larchive -lbcrypt" "libzstd liblz4 liblzma bzip2 zlib expat"
sed -i 's|^Cflags:.*|Cflags: -I${includedir} -DLIBARCHIVE_STATIC|' "$PREFIX/lib/pkgconfig/libarchive.pc"
