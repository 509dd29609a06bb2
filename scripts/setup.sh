#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tarvelin needs.
# Does nothing when all of them are present. Run as root on Debian 12.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev lld clang-format
  # shared runtime
  libasio-dev
  # user-interface program
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-multimedia-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-qpa-plugins libqt6svg6
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qtmultimedia
  qml6-module-qttest libqt6quicktest6
  qtkeychain-qt6-dev
  # voice
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-pulseaudio gstreamer1.0-tools libpulse-dev
  libopus-dev libsodium-dev libmsgpack-dev libspeex-dev libx11-dev libxi-dev libxtst-dev
  # test environment: audio, display, session bus, sound tools
  pulseaudio pulseaudio-utils xvfb x11-utils xdotool dbus dbus-x11 sox espeak-ng openssl ca-certificates
  # the real-program test: a window manager on the test display, the clipboard read back, window pictures
  openbox xclip x11-apps
  # the run command: listening ports (ss), process states (ps)
  iproute2 procps
  python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a comma-decimal locale for the locale-independence tests of the UI link's number texts
  locales-all
)
# Resources from the npm registry: any npm will do (some machines ship Node.js with its own npm).
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
