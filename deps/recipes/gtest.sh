# GoogleTest and GoogleMock from the sources Debian ships in /usr/src.
cmake_build "$SRC" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
