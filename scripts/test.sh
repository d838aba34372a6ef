#!/usr/bin/env bash
# Installs what is missing, then runs the checks CI runs, in this order:
#   normal   build/       warnings as errors, the whole suite, a start of the screenshot script
#   asan     build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite
#   tsan     build-tsan/  ThreadSanitizer, the tests labelled `threadpool` only
#   fuzz     build-fuzz/  every fuzz target for 30 seconds (scripts/fuzz.sh)
# MEROVAN_PASSES picks passes (default: "normal asan tsan fuzz"); MEROVAN_JOBS caps the
# parallel jobs (default: the number of cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
passes="${MEROVAN_PASSES:-normal asan tsan fuzz}"
jobs="${MEROVAN_JOBS:-$(nproc)}"
san_opts="-fno-omit-frame-pointer"
# shellcheck source=scripts/asan.sh
source "$root/scripts/asan.sh"

bash "$root/scripts/deps.sh" test
bash "$root/scripts/check-translations.sh"

stamp() { date +%s; }
took() { echo "== $1: $(( $(stamp) - $2 )) s"; }

run_suite() {
  (cd "$1" && shift && ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@" </dev/null)
}

for pass in $passes; do
  start=$(stamp)
  case "$pass" in
    normal)
      bash "$root/scripts/build.sh" -DMEROVAN_WERROR=ON
      run_suite "$root/build"
      # The guide's pictures: only that the program starts under Xvfb and takes the first one.
      bash "$root/scripts/screenshots.sh" --check
      ;;
    asan)
      asan_build "$root" "$jobs"
      asan_run "$root" run_suite "$root/build-asan"
      ;;
    tsan)
      cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEROVAN_BUILD_BENCH=OFF \
        "-DCMAKE_CXX_FLAGS=-fsanitize=thread $san_opts" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" >/dev/null
      mapfile -t targets < <(cd "$root/build-tsan" && ctest -N -L threadpool | sed -n 's/^ *Test *#[0-9]*: //p' | grep -v '^tree_')
      cmake --build "$root/build-tsan" --parallel "$jobs" --target "${targets[@]}"
      # Tests start helper processes (openssl, the program's own children) through QProcess, which
      # forks a process with threads and execs at once; the sanitizer would end such a child.
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0:suppressions=$root/cmake/sanitizers/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}" \
        run_suite "$root/build-tsan" -L threadpool
      ;;
    fuzz)
      FUZZ_JOBS="${FUZZ_JOBS:-$jobs}" bash "$root/scripts/fuzz.sh" 30
      ;;
    *)
      echo "unknown pass: $pass" >&2
      exit 2
      ;;
  esac
  took "$pass" "$start"
done
