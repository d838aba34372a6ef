# Sourced by scripts/test.sh and scripts/stress-tests.sh: the AddressSanitizer +
# UndefinedBehaviorSanitizer build in build-asan/ and the options its tests run with.

# asan_build ROOT JOBS: configures and builds build-asan/.
asan_build() {
  local root="$1" jobs="$2" san_opts="-fno-omit-frame-pointer"
  cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEROVAN_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined $san_opts" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
  cmake --build "$root/build-asan" --parallel "$jobs"
}

# asan_run ROOT COMMAND...: runs COMMAND with the sanitizer options. Leaks are checked too;
# Qt's own are listed in cmake/sanitizers/lsan.supp. An allocation above 2 GiB aborts (what the
# address-space limit of the normal pass guards).
# intercept_tls_get_addr=0: GCC 12's runtime guesses the bounds of a dynamic TLS block from a
# header that glibc no longer writes; a block that malloc happens to place 16 bytes past a page
# boundary (libjpeg's, when a page is printed to PDF, depending on what the machine's fonts made
# the heap look like) gets made-up bounds, and the leak check's tracer crashes reading them.
# Without the interception the blocks are ordinary heap blocks that glibc's thread vector points
# to, so what they hold still counts as reachable.
asan_run() {
  local root="$1"
  shift
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:max_allocation_size_mb=2048:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  LSAN_OPTIONS="suppressions=$root/cmake/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
    "$@"
}
