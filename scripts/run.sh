#!/usr/bin/env bash
# Installs what is missing, builds and starts Merovan.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
exec "$root/build/bin/merovan" "$@"
