# The dependencies: static libraries cross-built into CORVANTA_DEPS_PREFIX by
# deps/build-deps.sh, and header-only libraries from Debian's -dev packages.

set(_prefix "${CORVANTA_DEPS_PREFIX}")

# Header-only trees are reached through a folder that holds only them, so
# /usr/include itself never lands on the MinGW include path.
set(CORVANTA_HEADER_ONLY_DIR "${CMAKE_BINARY_DIR}/header-only")
file(MAKE_DIRECTORY "${CORVANTA_HEADER_ONLY_DIR}")
foreach(entry fmt spdlog CLI boost xxhash.h)
  if(NOT EXISTS "/usr/include/${entry}")
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-host-packages.sh")
  endif()
  file(CREATE_LINK "/usr/include/${entry}" "${CORVANTA_HEADER_ONLY_DIR}/${entry}" SYMBOLIC)
endforeach()

add_library(corvanta_header_only INTERFACE)
target_include_directories(corvanta_header_only SYSTEM INTERFACE "${CORVANTA_HEADER_ONLY_DIR}")
# fmt and spdlog are compiled once, into corvanta_fmt_spdlog: built header-only
# they put some 20 s of compiling into every unit that includes the logger.
target_compile_definitions(corvanta_header_only INTERFACE
  SPDLOG_COMPILED_LIB XXH_INLINE_ALL BOOST_STACKTRACE_USE_WINDBG BOOST_ALL_NO_LIB)
target_link_libraries(corvanta_header_only INTERFACE dbgeng ole32)

add_library(corvanta_fmt_spdlog STATIC
  "${CMAKE_SOURCE_DIR}/src/third_party/fmt_library.cpp"
  "${CMAKE_SOURCE_DIR}/src/third_party/spdlog_library.cpp")
target_include_directories(corvanta_fmt_spdlog SYSTEM PRIVATE "${CORVANTA_HEADER_ONLY_DIR}")
target_compile_definitions(corvanta_fmt_spdlog PRIVATE SPDLOG_COMPILED_LIB)
target_link_libraries(corvanta_fmt_spdlog PRIVATE corvanta_flags)
target_link_libraries(corvanta_header_only INTERFACE corvanta_fmt_spdlog)

# corvanta_static_lib(NAME FILE [DEFINES...]): an imported static library of the prefix.
function(corvanta_static_lib name file)
  set(path "${_prefix}/lib/${file}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing: rebuild the dependency prefix")
  endif()
  add_library(deps::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(deps::${name} PROPERTIES IMPORTED_LOCATION "${path}")
  target_include_directories(deps::${name} SYSTEM INTERFACE "${_prefix}/include")
  if(ARGN)
    target_compile_definitions(deps::${name} INTERFACE ${ARGN})
  endif()
endfunction()

corvanta_static_lib(zlib libz.a)
corvanta_static_lib(bz2 libbz2.a)
corvanta_static_lib(lzma liblzma.a LZMA_API_STATIC)
corvanta_static_lib(zstd libzstd.a)
corvanta_static_lib(lz4 liblz4.a)
corvanta_static_lib(sqlite3 libsqlite3.a)
corvanta_static_lib(sodium libsodium.a SODIUM_STATIC)
corvanta_static_lib(expat libexpat.a XML_STATIC)
corvanta_static_lib(archive libarchive.a LIBARCHIVE_STATIC)
target_link_libraries(deps::archive INTERFACE deps::expat deps::zstd deps::lz4 deps::lzma deps::bz2 deps::zlib bcrypt)

# GoogleTest from the same prefix.
corvanta_static_lib(gtest libgtest.a)
corvanta_static_lib(gmock libgmock.a)
corvanta_static_lib(gtest_main libgtest_main.a)
target_link_libraries(deps::gmock INTERFACE deps::gtest)

# FreeImage with its codecs. Consumers include <windows.h> before FreeImage.h.
corvanta_static_lib(png16 libpng16.a)
corvanta_static_lib(jpeg libjpeg.a)
corvanta_static_lib(webp libwebp.a)
corvanta_static_lib(webpdemux libwebpdemux.a)
corvanta_static_lib(webpmux libwebpmux.a)
corvanta_static_lib(tiff libtiff.a)
corvanta_static_lib(Imath libImath.a)
corvanta_static_lib(Iex libIex.a)
corvanta_static_lib(IlmThread libIlmThread.a)
corvanta_static_lib(OpenEXR libOpenEXR.a)
corvanta_static_lib(openjp2 libopenjp2.a OPJ_STATIC)
corvanta_static_lib(jpegxr libjpegxr.a)
corvanta_static_lib(jxrglue libjxrglue.a)
corvanta_static_lib(raw libraw.a LIBRAW_NODLL)
corvanta_static_lib(freeimage libfreeimage.a FREEIMAGE_LIB)
target_link_libraries(deps::png16 INTERFACE deps::zlib)
target_link_libraries(deps::webpmux INTERFACE deps::webp)
target_link_libraries(deps::webpdemux INTERFACE deps::webp)
target_link_libraries(deps::tiff INTERFACE deps::webp deps::jpeg deps::zstd deps::lzma deps::zlib)
target_link_libraries(deps::Iex INTERFACE deps::Imath)
target_link_libraries(deps::IlmThread INTERFACE deps::Iex)
target_link_libraries(deps::OpenEXR INTERFACE deps::IlmThread deps::Iex deps::Imath deps::zlib)
# OpenEXR's headers include Imath's and their own by their bare names.
target_include_directories(deps::OpenEXR INTERFACE "${CORVANTA_DEPS_PREFIX}/include/Imath"
  "${CORVANTA_DEPS_PREFIX}/include/OpenEXR")
target_link_libraries(deps::jxrglue INTERFACE deps::jpegxr)
target_link_libraries(deps::raw INTERFACE deps::jpeg deps::zlib ws2_32)
target_link_libraries(deps::freeimage INTERFACE deps::raw deps::jxrglue deps::openjp2 deps::OpenEXR
  deps::tiff deps::webpmux deps::webpdemux deps::png16 deps::jpeg deps::zlib)
