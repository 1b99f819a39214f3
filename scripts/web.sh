#!/usr/bin/env bash
# Builds the page (all nine programs for a browser) and serves it on
# 127.0.0.1 for a look: scripts/web.sh [PORT]   (default 8066)
# The page is static files only: build-web/site can go on any web host.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
port=${1:-8066}

install_missing_packages "${DEMO_PACKAGES[@]}" emscripten python3 dpkg-dev
# The programs' data files from a build of their own (build-programs/), so
# that the test build in build/ is left as it is.
build programs
bash scripts/page_libraries.sh
build page -DNATIVE_BUILD="$PWD/build-programs"
echo "Serving the page on http://127.0.0.1:$port/ (Ctrl-C ends)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
