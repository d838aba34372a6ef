#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing; does nothing when everything is present.
#   scripts/deps.sh run    what building and running the program need (scripts/run.sh)
#   scripts/deps.sh test   that, and what the tests, sanitizers, fuzzing and benchmarks need
#                          (scripts/test.sh; the default)
set -euo pipefail
what="${1:-test}"

# Building and running.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-serialport-dev qt6-connectivity-dev qt6-declarative-dev qt6-translations-l10n qt6-qpa-plugins
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window
  libqt6svg6 libgl-dev libglx-dev
  libqcustomplot-dev libqcustomplot2.1-qt6
  libsodium-dev libarchive-dev
  desktop-file-utils shared-mime-info fonts-dejavu-core tzdata ca-certificates
)

# The tests (certificates, printed pages, undeletable files, the BlueZ model), the benchmarks
# and the fuzz targets (clang).
test_packages=(
  libbenchmark-dev python3 python3-dbusmock python3-dbus python3-gi dbus-daemon
  openssl poppler-utils e2fsprogs
  clang libclang-rt-14-dev
)

# The mail tests start a Dovecot of their own; the system's instance is neither started nor
# enabled by the installation.
server_packages=(dovecot-imapd)

case "$what" in
  run) wanted=("${run_packages[@]}"); servers=() ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}"); servers=("${server_packages[@]}") ;;
  *)
    echo "usage: scripts/deps.sh run|test" >&2
    exit 2
    ;;
esac

not_installed() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}
mapfile -t missing < <(not_installed "${wanted[@]}")
missing_servers=()
if [ ${#servers[@]} -ne 0 ]; then
  mapfile -t missing_servers < <(not_installed "${servers[@]}")
fi

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_servers[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    all_missing=("${missing[@]}" "${missing_servers[@]}")
    echo "deps: run as root or install sudo; the packages missing are: ${all_missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

if [ ${#missing_servers[@]} -ne 0 ]; then
  echo "Installing without starting: ${missing_servers[*]}"
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    own_policy=1
  fi
  status=0
  $SUDO apt-get install -y -qq --no-install-recommends "${missing_servers[@]}" </dev/null || status=$?
  if [ "$own_policy" -eq 1 ]; then
    $SUDO rm -f "$policy"
  fi
  [ "$status" -eq 0 ] || exit "$status"
  if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
    $SUDO systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
  fi
  if command -v update-rc.d >/dev/null 2>&1; then
    $SUDO update-rc.d dovecot disable >/dev/null 2>&1 || true
  fi
fi
