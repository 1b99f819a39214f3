#!/usr/bin/env bash
# The C libraries img2bmn's checks need on the page, built for WebAssembly:
# zlib, libjpeg-turbo and libwebp from Debian's own source packages (the
# versions and security patches the native build links), into
# build-libraries/ (once; run again, it does nothing).
#
# apt-get checks every file it fetches against the archive's signed index;
# dpkg-source applies Debian's patches as it unpacks.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/build-libraries
[ -f "$out/done" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial"
# The suite the machine's own packages come from, with its security updates.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
cat >"$work/sources.list" <<EOF
deb-src http://deb.debian.org/debian $suite main
deb-src http://deb.debian.org/debian $suite-updates main
deb-src http://deb.debian.org/debian-security $suite-security main
EOF
apt_private=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$work/lists" -o Debug::NoDropPrivs=true -qq)
apt-get "${apt_private[@]}" update
# The versions the native build links, where the machine has them; else
# the suite's own.
for binary in zlib1g libjpeg62-turbo libwebp7; do
  wanted=$(dpkg-query -W -f='${source:Package}=${source:Version}' "$binary" 2>/dev/null) ||
    wanted=""
  plain=${wanted%%=*}
  [ -n "$plain" ] || plain=$(case $binary in zlib1g) echo zlib ;; libjpeg62-turbo) echo libjpeg-turbo ;; *) echo libwebp ;; esac)
  (cd "$work" && { [ -n "$wanted" ] && apt-get "${apt_private[@]}" source --download-only "$wanted" 2>/dev/null; } ||
    apt-get "${apt_private[@]}" source --download-only "$plain")
done
for dsc in "$work"/*.dsc; do
  # The archive's index vouches for these files; no keyring is needed again.
  (cd "$work" && dpkg-source --no-check -x "$dsc" >/dev/null)
done
source_of() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1; }

rm -rf "$out" && mkdir -p "$out/include" "$out/lib"
jobs=$(nproc)

# zlib: its own configure, the static library alone.
zlib=$(source_of zlib)
(cd "$zlib" && emconfigure ./configure --static >/dev/null && emmake make -j "$jobs" libz.a >/dev/null)
cp "$zlib"/libz.a "$out/lib/" && cp "$zlib"/zlib.h "$zlib"/zconf.h "$out/include/"

# libjpeg-turbo: plain C (no SIMD), static; CMake cannot run its size
# probes under Emscripten, so they are told (wasm32).
jpeg=$(source_of libjpeg-turbo)
emcmake cmake -S "$jpeg" -B "$work/jpeg" -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=0 -DENABLE_SHARED=0 \
  -DWITH_TURBOJPEG=0 -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE >/dev/null
cmake --build "$work/jpeg" -j "$jobs" --target jpeg-static >/dev/null
cp "$work/jpeg/libjpeg.a" "$out/lib/"
cp "$jpeg"/jpeglib.h "$jpeg"/jmorecfg.h "$jpeg"/jerror.h "$work/jpeg/jconfig.h" "$out/include/"

# libwebp: the decoder alone, plain C.
webp=$(source_of libwebp)
emcmake cmake -S "$webp" -B "$work/webp" -DCMAKE_BUILD_TYPE=Release -DWEBP_ENABLE_SIMD=OFF \
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
  -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
  -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF >/dev/null
cmake --build "$work/webp" -j "$jobs" --target webpdecoder >/dev/null
cp "$work/webp/libwebpdecoder.a" "$out/lib/"
mkdir -p "$out/include/webp" && cp "$webp"/src/webp/decode.h "$webp"/src/webp/types.h "$out/include/webp/"

# What was built, for the record.
for dsc in "$work"/*.dsc; do basename "$dsc" .dsc; done >"$out/versions"
touch "$out/done"
