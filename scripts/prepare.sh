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
  xvfb xauth strace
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

build_project() {
  cmake -S . -B "$QVX_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$QVX_BUILD_DIR" "$@"
}
