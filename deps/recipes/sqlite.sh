# Debian's source has no amalgamation: generate sqlite3.c with a native
# configure, then compile it once with MinGW. Thread-safe (serialized) mode,
# since the hash cache is used from the UI thread and background workers.
mkdir -p "$BUILD/native"
(cd "$BUILD/native" && env -u CC -u CXX -u AR -u RANLIB -u CFLAGS -u LDFLAGS \
   "$SRC/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >gen.log 2>&1)
cd "$BUILD/native"
$CC -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=1 -DSQLITE_OS_WIN=1 \
  -DSQLITE_DEFAULT_WAL_SYNCHRONOUS=1 -DSQLITE_DQS=0 -DSQLITE_OMIT_LOAD_EXTENSION
$AR rcs libsqlite3.a sqlite3.o
install -D -m644 libsqlite3.a "$PREFIX/lib/libsqlite3.a"
install -D -m644 sqlite3.h "$PREFIX/include/sqlite3.h"
install -D -m644 sqlite3ext.h "$PREFIX/include/sqlite3ext.h"
write_pc sqlite3 3 -lsqlite3
