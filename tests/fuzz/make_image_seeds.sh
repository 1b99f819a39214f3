#!/bin/sh
# Small real files of every format img2bmn reads, written by ImageMagick, to
# start the importer's fuzzer from: PNG (indexed, with alpha), JPEG (baseline,
# progressive), GIF (two frames), BMP (4-bit, 8-bit run-length, 24-bit,
# 32-bit with bit masks), WebP (lossy with alpha, lossless, two frames, by
# libwebp's own tools).
#
#   make_image_seeds.sh FOLDER
set -eu
cd "$1"
picture="-size 23x17 plasma:fractal -seed 5"
convert $picture -colors 16 PNG8:indexed.png
convert $picture -alpha set -channel A -fx 'i/w' PNG32:alpha.png
convert $picture -quality 70 baseline.jpg
convert $picture -interlace JPEG progressive.jpg
convert \( $picture \) \( -size 11x9 xc:red -repage +5+3 \) -set delay 0 -loop 0 frames.gif
convert $picture -colors 16 BMP3:four.bmp
convert $picture -colors 200 -compress RLE BMP3:rle.bmp
convert $picture BMP3:true.bmp
convert $picture -alpha set -define bmp:format=bmp4 BMP:masks.bmp
convert $picture PNG24:opaque.png
cwebp -quiet -q 70 alpha.png -o lossy.webp
cwebp -quiet -lossless opaque.png -o lossless.webp
img2webp -lossy -d 100 opaque.png alpha.png -o frames.webp >/dev/null 2>&1
rm opaque.png
