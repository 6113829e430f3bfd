# libwebp with libwebpmux and libwebpdemux (FreeImage's WebP plugin uses the
# mux API for metadata); none of the command line tools. No threads: a
# picture's allowance is kept on the decoding thread. The mux adds each frame
# of an animation without walking the frames before it (linear-frames.patch):
# 100,000 frames took most of a minute.
patch -d "$SRC" -p1 --quiet <"$HERE/webp/linear-frames.patch"
grep -q 'images_end' "$SRC/src/mux/muxread.c"
# A lossless picture's Huffman tables whose first block was refused are freed
# as tables never made (refused-allocations.patch): their uninitialised
# segment list was walked.
patch -d "$SRC" -p1 --quiet <"$HERE/webp/refused-allocations.patch"
grep -q 'A root refused' "$SRC/src/utils/huffman_utils.c"
cmake_build "$SRC" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
  -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_USE_THREAD=OFF
