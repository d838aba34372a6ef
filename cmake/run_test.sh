#!/bin/sh
# Runs one test binary in a fresh home of its own, removed afterwards.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/merovan-test.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$tmp/work"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
export XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
export MEROVAN_TEST_TMP="$tmp"
unset MEROVAN_DEBUG_LOG DISPLAY WAYLAND_DISPLAY
cd "$tmp/work" || exit 1
"$@"
