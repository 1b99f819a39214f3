#!/usr/bin/env bash
# The Debian package as it installs: built with cpack, unpacked into a
# throwaway root with dpkg -x, and every installed piece tried from an empty
# folder. Needs a display for the viewer (the test command's Xvfb).
set -uo pipefail
build=$(cd "$1" && pwd)
passed=0
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    sed 's/^/  /' "$work/check.log" | tail -n 20
  fi
}

(cd "$build" && rm -f bmn-tools_*.deb && cpack -G DEB >/dev/null) || { echo "cpack failed"; exit 1; }
deb=$(ls "$build"/bmn-tools_*.deb)
echo "package: $deb"
root=$work/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
data=$root/usr/share/bmn-tools
empty=$work/empty
mkdir -p "$empty"

# The programs, from the build's list of them.
programs=$(grep -E '^[A-Z0-9]+$' "$(dirname "$0")/../programs/names.txt" | tr '\n' ' ')
check "package depends on SDL2, libpng, GdkPixbuf and its WebP loader" \
  sh -c "for need in libsdl2-2.0-0 libpng16-16 libgdk-pixbuf-2.0-0 webp-pixbuf-loader; do dpkg-deb -f '$deb' Depends | grep -q \$need || exit 1; done"
for program in $programs bmn2png img2bmn; do
  check "$program installed and answers --version" sh -c "cd '$empty' && '$bin/$program' --version | grep -q '^$program '"
  check "manual page of $program renders without warnings" \
    sh -c "test -z \"\$(man --warnings -l '$root/usr/share/man/man1/$program.1.gz' 2>&1 >/dev/null)\""
done
check "manual page bmn-tools(7) renders without warnings" \
  sh -c "test -z \"\$(man --warnings -l '$root/usr/share/man/man7/bmn-tools.7.gz' 2>&1 >/dev/null)\""
check "driver file and sample installed" test -f "$data/EGAVGA.BGI" -a -f "$data/SAMPLE.BMN"
for entry in glyadelo kolobrod; do
  check "desktop entry $entry is valid" desktop-file-validate "$root/usr/share/applications/bmn-tools-$entry.desktop"
done
check "the cartoon is in the menu" sh -c "! grep -q NoDisplay '$root/usr/share/applications/bmn-tools-kolobrod.desktop'"
# Debian's own checks of the package: no error and no warning.
check "lintian passes the package" lintian --fail-on error,warning "$deb"
check "licence and changelog installed" test -f "$root/usr/share/doc/bmn-tools/copyright" -a \
  -f "$root/usr/share/doc/bmn-tools/changelog.gz"

# The MIME type, case-blind, in a private MIME database.
mime=$work/mime-home
mkdir -p "$mime/mime/packages"
cp "$root/usr/share/mime/packages/bmn-tools.xml" "$mime/mime/packages/"
check "MIME database takes the type" update-mime-database "$mime/mime"
cp "$data/SAMPLE.BMN" "$empty/a.bmx"
cp "$data/SAMPLE.BMN" "$empty/B.BMF"
for file in "$data/SAMPLE.BMN" "$empty/a.bmx" "$empty/B.BMF"; do
  check "xdg-mime names $(basename "$file") image/x-bmn" \
    sh -c "XDG_DATA_HOME='$mime' XDG_DATA_DIRS='$mime:/usr/share' xdg-mime query filetype '$file' | grep -qx 'image/x-bmn'"
done

# The thumbnailer's own command, as a file manager runs it.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/bmn-tools.thumbnailer")
thumbnail=$work/thumb.png
command=${exec_line//%s/128}
command=${command//%i/$data/SAMPLE.BMN}
command=${command//%o/$thumbnail}
check "thumbnailer writes a 128-pixel PNG" \
  sh -c "cd '$empty' && PATH='$bin:\$PATH' $command && file '$thumbnail' | grep -q 'PNG image data, 128 x 96'"

# bmn2png round-trips the sample through PERELIVA, from an empty folder.
check "bmn2png --bmp round-trips the sample" sh -c "cd '$empty' && '$bin/bmn2png' --bmp '$data/SAMPLE.BMN' s.bmp &&
  printf '1\n640\n480\n0\n1\n' | '$bin/PERELIVA' s.bmp >/dev/null && cmp s.BMN '$data/SAMPLE.BMN'"
check "img2bmn brings the sample's PNG back" sh -c "cd '$empty' && '$bin/bmn2png' --crop '$data/SAMPLE.BMN' p.png &&
  '$bin/img2bmn' -o p.BMN p.png >/dev/null && cmp p.BMN '$data/SAMPLE.BMN'"
check "img2bmn brings the sample back from a lossless WebP" sh -c "cd '$empty' &&
  cwebp -quiet -lossless p.png -o p.webp && '$bin/img2bmn' -f -o w.BMN p.webp >/dev/null &&
  cmp w.BMN '$data/SAMPLE.BMN'"

# The installed viewer, from an empty folder, finds its driver file.
if [ -n "${DISPLAY:-}" ]; then
  check "installed GLYADELO shows the sample from an empty folder" sh -c "
    cd '$empty' && '$bin/GLYADELO' '$data/SAMPLE.BMN' </dev/null & pid=\$!
    window=\$(timeout 10 xdotool search --sync --onlyvisible --class '^GLYADELO\$' | head -n 1)
    [ -n \"\$window\" ] || exit 1
    sleep 0.5; xdotool windowfocus --sync \$window key space
    wait \$pid"
fi
echo "installed package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
