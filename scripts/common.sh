# Shared by the quick-start scripts: install what is missing, then build.

# Debian packages the build and the tests need.
PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpulse-dev libx11-dev libgdk-pixbuf-2.0-dev libwebp-dev webp-pixbuf-loader libchafa-dev chafa zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev xvfb xdotool x11-apps xterm tmux screen libpng-dev imagemagick libjpeg-dev webp
          pulseaudio lintian man-db desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl file)

# What the cartoon alone needs to build (scripts/demo.sh).
DEMO_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpulse-dev libgdk-pixbuf-2.0-dev libjpeg-dev libwebp-dev zlib1g-dev libpng-dev)

install_missing_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "These packages are missing: ${missing[*]}" >&2
      echo "Install them as root (apt-get install ...), or run this as root." >&2
      return 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  # Another package manager at work (an update running) is waited for.
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
}

# build PRESET [cmake options...]: one of CMakePresets.json's builds
# (native into build/, sanitize, fuzz, page into build-PRESET/).
build() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}

# What the page needs: the Emscripten toolchain, dpkg-dev to unpack the
# sources of its C libraries, Node.js for it and its tests (Debian's, unless
# a Node.js with npm is there already), and the browsers the tests drive.
WEB_PACKAGES=(emscripten chromium firefox-esr python3 unzip dpkg-dev)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then WEB_PACKAGES+=(nodejs npm); fi

# build_web: the page, into build-web/site, from the native build's data
# files in build/ (the preset tells Debian's toolchain where its JavaScript
# modules are), with the C libraries img2bmn's checks need built first.
build_web() {
  bash scripts/page_libraries.sh
  build page
}
