#!/bin/bash
# The real program's start with a project tree on disk and its tree cache: seconds from exec
# until the debug log says the checked project was opened with all its items, three runs.
# Usage: bench/probe_start.sh <path to merovan> <devices> (each device: 100 channels x 100 files)
set -euo pipefail
bin=$(readlink -f "$1")
devices=$2
expected=$((1 + devices + devices * 100 + devices * 10000))
root=$(mktemp -d /tmp/merovan-probe.XXXXXX)
trap 'rm -rf "$root"' EXIT
big="$root/projects/Big"
data="$root/data/TalvencoInstruments/Merovan/data"
mkdir -p "$data" "$root/home" "$root/config/TalvencoInstruments" "$root/cache"
for ((d = 0; d < devices; d++)); do
    for ((c = 1; c <= 100; c++)); do
        folder="$big/$((d + 1)) (Hall $d)/Channel $c (Pump)"
        mkdir -p "$folder"
        (cd "$folder" && for ((f = 0; f < 100; f++)); do
            printf 'Data - %02d-01-2024_%02d-20-30.bin\0' $((f % 28 + 1)) $((f / 28))
        done | xargs -0 touch)
    done
done
cat > "$data/projects.json" <<EOF
[{"comment": "4711_Muster-Messort", "name": "Default", "path": "$root/home/Merovan"},
 {"comment": "", "name": "Big", "path": "$big"}]
EOF
printf '[projects]\nlastCheckedPath=%s\n' "${big,,}" > "$root/config/TalvencoInstruments/Merovan.conf"

run() { # prints seconds from exec to the opened project
    local start pid line stamp
    start=$(date +%s.%N)
    HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
        QT_QPA_PLATFORM=offscreen MEROVAN_DEBUG_LOG=1 "$bin" >/dev/null 2>&1 &
    pid=$!
    line=""
    for ((i = 0; i < 6000; i++)); do
        [ -n "$line" ] && break
        sleep 0.01
        line=$(find "$root" -name '*.log' -exec grep -h "Project opened \"Big\" items $expected" {} + 2>/dev/null | head -1 || true)
    done
    # The first run only writes the tree cache: wait for the scan's end.
    if [ "$1" = first ]; then
        for ((i = 0; i < 6000; i++)); do [ -s "$data/treecache.json" ] && break; sleep 0.05; done
        sleep 2
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    stamp=$(echo "$line" | cut -c1-23)
    echo "$(date -d "$stamp" +%s.%N) - $start" | bc
}
run first >/dev/null
for n in 1 2 3; do
    find "$root" -name '*.log' -delete
    run timed
done
