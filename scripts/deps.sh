#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the application and the tests need.
# Does nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-serialport-dev qt6-connectivity-dev qt6-declarative-dev qt6-translations-l10n qt6-qpa-plugins
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window
  libqt6svg6 libgl-dev libglx-dev
  libqcustomplot-dev libqcustomplot2.1-qt6
  libsodium-dev libarchive-dev libbenchmark-dev python3-dbusmock python3-dbus python3-gi dbus-daemon
  openssl desktop-file-utils shared-mime-info
  xvfb xauth fonts-dejavu-core poppler-utils
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The mail tests start a Dovecot of their own; the system's instance is neither started nor
# enabled by the installation.
server_packages=(dovecot-imapd)
missing_servers=()
for p in "${server_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing_servers+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_servers[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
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
