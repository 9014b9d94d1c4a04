#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: does nothing (and prints nothing) when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  qt6-base-dev qt6-webengine-dev libqt6opengl6-dev qt6-translations-l10n
  zlib1g-dev libssl-dev libcurl4-openssl-dev libpugixml-dev nlohmann-json3-dev libfmt-dev
  qt6-declarative-dev libgtest-dev libgmock-dev libbenchmark-dev libenet-dev libsqlite3-dev sqlite3
  xvfb xauth fonts-wqy-microhei iproute2 nftables procps bc xdg-utils vde2 vde-wirefilter
  help2man librsvg2-bin lintian appstream poppler-utils strace dbus-bin at-spi2-core python3-pyatspi
  shared-mime-info desktop-file-utils libfile-mimeinfo-perl util-linux
)
# The build fetches pinned web libraries with npm; a machine may already have its own Node.js.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "deps.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
