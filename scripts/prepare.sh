# Shared by ./run and ./test: install what is missing, then configure and build.
# Sourced with the project folder as the current directory.
set -euo pipefail

QVX_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-svg-dev libgl-dev
  libsodium-dev libdeflate-dev libisal-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  cabextract gcab p7zip-full wine wine64 attr systemd
  gnome-keyring libsecret-1-0 dbus-daemon
  xvfb xauth xdg-utils strace time
  qt6-tools-dev qt6-tools-dev-tools desktop-file-utils appstream
)

install_missing_packages() {
  local missing=()
  local package
  for package in "${QVX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

QVX_BUILD_DIR=${QVX_BUILD_DIR:-build}
# Lets compiler-cache hits carry over between checkouts in different folders.
export CCACHE_BASEDIR="$PWD"
# Debug information would otherwise tie every cached object to the folder it
# was built in, so no other checkout could use it.
export CCACHE_NOHASHDIR=1

# build_project [TARGET]...: configures, then builds the targets named, or
# everything (tests and benchmarks too) when none is named.
build_project() {
  cmake -S . -B "$QVX_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  local targets=()
  local target
  for target in "$@"; do
    targets+=(--target "$target")
  done
  cmake --build "$QVX_BUILD_DIR" "${targets[@]}"
}
