#!/usr/bin/env bash
# Takes the user's guide pictures from the running program into docs/images/: the program
# under Xvfb, in a temporary home with a fixture project, the simulated serial device on a
# pseudo-terminal and the simulated Bluetooth devices.
#   scripts/screenshots.sh           every picture, optimised
#   scripts/screenshots.sh --check   only that it starts and takes the first picture (CI)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check=0
[ "${1:-}" = "--check" ] && check=1

bash "$root/scripts/deps.sh"
need=()
for p in xvfb xauth optipng; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "screenshots.sh: run as root or install sudo; the packages missing are: ${need[*]}" >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null
fi

# The test build (the driver uses the tests' simulated devices); after scripts/test.sh this
# builds only the driver.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEROVAN_WERROR=ON >/dev/null
cmake --build "$root/build" --parallel "${MEROVAN_JOBS:-$(nproc)}" --target merovan_shots

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and says which.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshots.sh: Xvfb did not start" >&2; exit 1; }

out="$root/docs/images"
[ "$check" -eq 1 ] && out="$work/images"
mkdir -p "$work/home" "$out"
args=("$out")
[ "$check" -eq 1 ] && args=(--check "$out")
env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work" DISPLAY=":$(cat "$work/display")" \
  TZ=Europe/Berlin LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QUICK_BACKEND=software MEROVAN_BLE_BACKEND=sim \
  "$root/build/tests/shots/merovan_shots" "${args[@]}" </dev/null 2>"$work/driver.log" || { cat "$work/driver.log" >&2; exit 1; }
[ -n "${MEROVAN_SHOTS_LOG:-}" ] && cp "$work/driver.log" "$MEROVAN_SHOTS_LOG"

if [ "$check" -eq 1 ]; then
  [ -s "$out/main-window.png" ] || { echo "screenshots.sh: no picture taken" >&2; exit 1; }
  echo "screenshots.sh: the program started and took its first picture"
else
  optipng -quiet -o2 "$out"/*.png
  ls -l "$out"
fi
