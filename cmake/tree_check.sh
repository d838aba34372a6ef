#!/bin/sh
# Lists the files of the source and build trees before the suite and fails afterwards when
# the run left new ones there. Build folders inside the source tree, .git and CTest's own
# Testing/ folder are not looked at.
#   tree_check.sh save|compare <source dir> <build dir>
set -eu
mode="$1" src="$2" build="$3"
listing="$build/Testing/merovan-tree-listing.txt"

list() {
  {
    find "$src" -path "$src/.git" -prune -o -path "$src/build*" -prune -o -print
    find "$build" -path "$build/Testing" -prune -o -print
  } | LC_ALL=C sort -u
}

case "$mode" in
  save)
    mkdir -p "$build/Testing"
    list >"$listing"
    ;;
  compare)
    if [ ! -f "$listing" ]; then
      echo "no listing from before the run: $listing" >&2
      exit 1
    fi
    new=$(list | LC_ALL=C comm -13 "$listing" -)
    if [ -n "$new" ]; then
      echo "The test run left files in the source or build tree:" >&2
      echo "$new" >&2
      exit 1
    fi
    echo "source and build trees unchanged"
    ;;
  *)
    echo "usage: $0 save|compare <source dir> <build dir>" >&2
    exit 2
    ;;
esac
