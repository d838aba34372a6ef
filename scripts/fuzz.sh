#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
#   scripts/fuzz.sh [seconds] [target ...]
# Seeds come from the seed maker (test builders) and fuzz/corpus/<target>; findings land in
# build-fuzz/findings/<target>. FUZZ_JOBS (default: the number of cores) caps both the build
# and the number of targets that run at the same time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
shift || true

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMEROVAN_BUILD_FUZZ=ON >/dev/null
jobs="${FUZZ_JOBS:-$(nproc)}"
cmake --build "$build" --parallel "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -f "$exe" ] && [ -x "$exe" ] && targets+=("$(basename "$exe")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi

export QT_QPA_PLATFORM=offscreen
# A fixed zone: unset, every local-time conversion would read the zone files from disk.
export TZ=UTC
# Allocation stacks of two frames: recording a full stack on every allocation costs the
# allocation-heavy targets up to 40 % of their executions. Leak checks stay on. To see full
# stacks, run the target on a finding again with ASAN_OPTIONS=malloc_context_size=30 (a
# caller's ASAN_OPTIONS come last and win).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:malloc_context_size=2:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
# Memory-backed when possible: the readers' savers sync every file they commit.
base="${TMPDIR:-/tmp}"
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  base=/dev/shm
fi
work="$(mktemp -d "$base/merovan-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/fuzz/tools/merovan_fuzz_seeds" "$work/corpus"

status=0
pids=()
report() {
  local entry="$1" pid t runs
  pid="${entry%%:*}"
  t="${entry#*:}"
  if wait "$pid"; then
    runs=$(grep -E '^stat::number_of_executed_units' "$work/$t.log" | awk '{print $2}')
    leaks=""
    if grep -q 'disabled leak detection' "$work/$t.log"; then
      leaks=", leak checks turned off by libFuzzer"
    fi
    echo "fuzz: $t clean, ${runs:-?} executions in ${seconds} s${leaks}"
  else
    echo "fuzz: $t FAILED"
    tail -n 60 "$work/$t.log"
    status=1
  fi
  mkdir -p "$build/logs"
  cp "$work/$t.log" "$build/logs/$t.log"
}
for t in "${targets[@]}"; do
  if [ ${#pids[@]} -ge "$jobs" ]; then
    report "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
  corpus="$work/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings" "$work/home/$t"
  if [ -d "$root/fuzz/corpus/$t" ]; then
    cp -r "$root/fuzz/corpus/$t/." "$corpus/"
  fi
  # fuzz/<target>.flags: extra libFuzzer flags of one target, one line.
  extra=()
  if [ -f "$root/fuzz/$t.flags" ]; then
    read -r -a extra < "$root/fuzz/$t.flags"
  fi
  (
    cd "$work/home/$t"
    HOME="$work/home/$t" XDG_CONFIG_HOME="$work/home/$t/.config" XDG_DATA_HOME="$work/home/$t/.local/share" \
      "$build/fuzz/$t" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" >"$work/$t.log" 2>&1
  ) &
  pids+=("$!:$t")
done
for entry in "${pids[@]}"; do
  report "$entry"
done
exit $status
