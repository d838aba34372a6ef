#!/usr/bin/env bash
# Installs what building and running need, builds the program alone in build-run/ (no tests,
# no benchmarks, warnings not errors, whatever ran before) and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build-run" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMEROVAN_BUILD_TESTS=OFF -DMEROVAN_BUILD_BENCH=OFF -DMEROVAN_BUILD_FUZZ=OFF -DMEROVAN_WERROR=OFF >/dev/null
cmake --build "$root/build-run" --parallel "${MEROVAN_JOBS:-$(nproc)}" --target merovan
exec "$root/build-run/bin/merovan" "$@"
