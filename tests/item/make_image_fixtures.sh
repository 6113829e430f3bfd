#!/bin/sh
# Makes the pictures the image tests decode and draw, with ImageMagick (and
# oversized_images.py those too large to decode). Each
# 64x40 colour picture is red in its left half and blue in its right half (the
# PNG's left quarter fully transparent); each grey one a vertical gradient,
# black at the top. The damaged ones are 256x256 noise cut at 60%.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$1
rm -rf "$root"
mkdir -p "$root/damaged"
cd "$root"

halves="-size 32x40 xc:red -size 32x40 xc:blue +append +repage"
convert -size 16x40 xc:none -size 16x40 xc:red -size 32x40 xc:blue -background none +append +repage PNG32:rgba.png
convert $halves -quality 95 colour.jpg
convert $halves -alpha off -depth 16 -compress none rgb16.tif
convert $halves -define webp:lossless=true colour.webp
# OpenEXR stores half floats unless told otherwise.
convert $halves colour.exr
gradient="-size 64x40 gradient:black-white -colorspace Gray"
convert $gradient -depth 16 -define png:bit-depth=16 -define png:color-type=0 grey16.png
convert $gradient -depth 16 -compress none grey16.tif
convert $gradient -define quantum:format=floating-point -depth 32 -compress zip -define tiff:predictor=1 greyfloat.tif

# Codecs that cannot load a header alone, whose headers the program reads
# itself; PICT, whose decoder is off.
convert $halves colour.gif
convert $halves -define dds:compression=none colour.dds
convert $halves -depth 8 colour.sgi
convert $halves -depth 8 colour.jp2
convert $halves -depth 8 colour.j2k
convert $halves colour.pict
# Formats whose decoders are off.
convert $halves colour.mng
convert $halves -quality 90 colour.jng
convert $halves SUN:colour.ras

# Pictures whose headers give more pixels than the program decodes.
mkdir oversized
python3 "$here/oversized_images.py" oversized

# Small files made to cost the decoder far more than their bytes: huge
# thumbnails and second pictures, deep pixels, files cut short.
python3 "$here/crafted_images.py" crafted

# One pixel changed, and a byte copy.
convert rgba.png -fill lime -draw 'point 40,20' PNG32:rgba-pixel.png
cp rgba.png rgba-copy.png

# The same PNG padded with a hole to 4 GiB + 1,000 bytes.
cp rgba.png huge.png
truncate -s 4294968296 huge.png

cd damaged
convert -size 256x256 xc: +noise Random noise.png
for format in jpg webp tif exr; do
  convert noise.png "noise.$format"
done
for file in noise.png noise.jpg noise.webp noise.tif noise.exr; do
  size=$(stat -c %s "$file")
  head -c $((size * 60 / 100)) "$file" > "cut-$file"
done
# Cut inside the header: the signature and part of the first chunk.
head -c 24 noise.png > cut-header.png
rm noise.png noise.jpg noise.webp noise.tif noise.exr
