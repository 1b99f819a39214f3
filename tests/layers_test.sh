#!/usr/bin/env bash
# Every include names its folder from the one include root; this checks that
# each folder reaches only into the layers beneath it (or beside it, where
# the table says so). A row: the folder, then the prefixes its files may
# include. A host back end reaches only into itself and the interface.
#
#   layers_test.sh SOURCE_ROOT
set -euo pipefail
cd "$1"

# folder            may include
rules=$(cat <<'TABLE'
formats             formats/
host                formats/ host/host.h host/keys.h host/monotonic_clock.h host/runtime_library.h host/sdl_library.h host/screen_queue.h
host/terminal       formats/ host/host.h host/keys.h host/monotonic_clock.h host/terminal/
host/window         formats/ host/host.h host/keys.h host/screen_output.h host/runtime_library.h host/sdl_library.h host/window/
host/terminal_screen formats/ host/host.h host/screen_output.h host/runtime_library.h host/terminal_screen/
host/sound          formats/ host/host.h host/monotonic_clock.h host/runtime_library.h host/sdl_library.h host/sound/
host/scripted       formats/ host/host.h host/scripted/
host/browser        formats/ host/host.h host/browser/
host/native         formats/ host/
dos                 formats/ host/host.h host/keys.h dos/
player              formats/ dos/ player/
viewer              formats/ dos/ viewer/
convert             formats/ dos/ convert/
patchers            formats/ dos/ patchers/
programs            formats/ dos/ host/native/ player/ viewer/ convert/ patchers/ programs/
tools               formats/ dos/output_file.h dos/spool.h programs/about_texts.h host/browser/browser_images.h tools/
tools/build         formats/ player/ tools/
web                 dos/ host/browser/ programs/
TABLE
)

# The C++ files of FOLDER itself, not of a deeper folder with a row of its
# own in TABLE.
files_of() {
  local folder=$1 table=$2 deeper file d skip
  deeper=$(awk -v f="$folder/" '$1 != substr(f, 1, length(f) - 1) && index($1 "/", f) == 1 { print $1 }' <<<"$table")
  while IFS= read -r file; do
    skip=0
    for d in $deeper; do [[ $file == "$d"/* ]] && skip=1; done
    [ $skip -eq 0 ] && echo "$file"
  done < <(find "$folder" -maxdepth 3 \( -name '*.cpp' -o -name '*.h' \) -not -path '*/node_modules/*' | sort)
}

failures=0
while read -r folder allowed; do
  while IFS= read -r file; do
    while IFS= read -r included; do
      ok=0
      for prefix in $allowed; do [[ $included == "$prefix"* ]] && ok=1; done
      if [ $ok -eq 0 ]; then
        echo "$file includes $included, which $folder may not reach"
        failures=$((failures + 1))
      fi
    done < <(grep -hoE '^#include "[^"]+"' "$file" | sed -E 's/#include "(.*)"/\1/')
  done < <(files_of "$folder" "$rules")
done <<<"$rules"

# An include with no folder reaches nowhere the reader can see.
bare=$(grep -rnE '^#include "[^/"]+"' --include=*.cpp --include=*.h formats host dos player viewer \
       convert patchers programs tools web tests bench | grep -v node_modules || true)
if [ -n "$bare" ]; then
  echo "includes without their folder:"
  echo "$bare"
  failures=$((failures + 1))
fi

# Each top folder's code lives in one namespace of its own, named as the
# folder (sub-namespaces inside it as it likes); a folder with none keeps
# its code in unnamed namespaces. No file opens another folder's namespace.
# A row: the folder, then its namespace (- for none).
namespaces=$(cat <<'TABLE'
formats             formats
host                host
dos                 dos
player              player
viewer              viewer
convert             convert
patchers            patchers
programs            programs
tools               tools
tools/build         tools
web                 -
tests               -
tests/kit           kit
tests/fuzz          -
tests/browser       -
bench               bench
TABLE
)
while read -r folder own; do
  while IFS= read -r file; do
    # The namespaces opened outside any other: each must be the folder's own.
    while IFS= read -r opened; do
      echo "$file opens namespace $opened, not $folder's ${own/#-/(none)}"
      failures=$((failures + 1))
    done < <(awk -v own="$own" '
      /^namespace [A-Za-z_:]* *\{/ {
        name = $2; sub(/\{.*/, "", name)
        if (depth == 0 && name != "" && name != own && index(name, own "::") != 1) print name
        depth++
        next
      }
      /^namespace *\{/ { depth++; next }
      /^\}  \/\/ namespace/ { depth-- }' "$file")
  done < <(files_of "$folder" "$namespaces")
done <<<"$namespaces"

[ $failures -eq 0 ] && echo "every include points down its layers, and every folder keeps to its namespace"
[ $failures -eq 0 ]
