#!/usr/bin/env bash
# Runs the test suite several times on a loaded machine, to find tests that fail only under
# load: each round runs ctest with twice as many parallel jobs as there are cores while one
# busy process per core runs beside it. Not part of CI (.ci/run).
#
#   scripts/stress-tests.sh [--asan] [--rounds N] [--filter REGEX] [--jobs J] [--busy B] [--no-build]
#
#   --asan        the AddressSanitizer build (build-asan/, as scripts/test.sh builds it)
#                 instead of the normal one (build/)
#   --rounds N    rounds of the suite (default 5)
#   --filter RE   only the tests whose names match RE (ctest -R)
#   --jobs J      parallel tests (default twice the cores)
#   --busy B      busy processes beside them (default one per core)
#   --no-build    use the build folder as it is
#
# Every failure is printed as "round R: <test>: <Class::function(row)>: <message>", with the
# place Qt Test names; a test that ends without a failing function (a crash, a sanitizer
# report, a time-out) is printed with what ended it and the last function it passed. The exit
# status is 1 when anything failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/asan.sh
source "$root/scripts/asan.sh"

cores="$(nproc)"
asan=0
rounds=5
filter=""
jobs=$((2 * cores))
busy="$cores"
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) asan=1 ;;
    --rounds) rounds="$2"; shift ;;
    --filter) filter="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --busy) busy="$2"; shift ;;
    --no-build) build=0 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

if [ "$asan" -eq 1 ]; then
  dir="$root/build-asan"
  [ "$build" -eq 0 ] || asan_build "$root" "${MEROVAN_JOBS:-$cores}"
else
  dir="$root/build"
  [ "$build" -eq 0 ] || bash "$root/scripts/build.sh" -DMEROVAN_WERROR=ON
fi

logs="$(mktemp -d "${TMPDIR:-/tmp}/merovan-stress.XXXXXX")"
busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${busy_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  busy_pids=()
}
trap stop_busy EXIT

for ((i = 0; i < busy; ++i)); do
  ( trap 'exit 0' TERM; while :; do :; done ) &
  busy_pids+=("$!")
done

# Reads ctest's log of one round (every test's whole output) and its console output (how each
# test ended) and prints the failures.
report() {
  python3 - "$1" "$2" "$3" <<'PY'
import re, sys
log, out, rnd = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(log, encoding="utf-8", errors="replace").read()
# "12/34 Test #56: tst_x ......***Timeout 120.06 sec"
endings = dict(re.findall(r"Test +#\d+: (\S+) \.*\s*(.*?)\s+[\d.]+ sec",
                          open(out, encoding="utf-8", errors="replace").read()))
# One block per test: "<n>/<m> Testing: <name>" ... "<end of output>" ... "Test Passed." / "Test Failed."
blocks = re.split(r"^\d+/\d+ Testing: ", text, flags=re.M)[1:]
failed = 0
for block in blocks:
    name = block.split("\n", 1)[0].strip()
    tail = block[block.rfind("<end of output>"):]
    if "Test Passed." in tail:
        continue
    failed += 1
    out = block[:block.rfind("<end of output>")]
    lines = out.splitlines()
    fails = []
    for k, line in enumerate(lines):
        m = re.match(r"^(FAIL!|XPASS) +: (\S+?\(.*?\)) (.*)$", line)
        if m:
            # The message goes on until the next record of Qt Test; its place is the "Loc:" line.
            text, loc = [m.group(3).strip()], ""
            for more in lines[k + 1:]:
                if re.match(r"^[A-Z!]+ +: ", more) or more.startswith("Totals:"):
                    break
                if more.strip().startswith("Loc:"):
                    loc = " " + more.strip()
                    break
                text.append(more.strip())
            fails.append("%s: %s%s" % (m.group(2), " ".join(t for t in text if t), loc))
    if fails:
        for f in fails:
            print("round %s: %s: %s" % (rnd, name, f))
        continue
    # No failing function: what ended the test, and where it stood.
    passed = [m.group(1) for m in (re.match(r"^(?:PASS|SKIP|XFAIL) +: (\S+?\(.*?\))", l) for l in lines) if m]
    ended = [l.strip() for l in lines if re.search(r"SUMMARY: \w+Sanitizer|ERROR: \w+Sanitizer|"
                                                  r"Received signal|QFATAL|Totals:|Timeout|terminate called", l)]
    reason = "; ".join([endings.get(name, "failed").lstrip("*")] + ended[-2:])
    where = "after " + passed[-1] if passed else "before its first function ended"
    print("round %s: %s: %s, %s" % (rnd, name, reason, where))
sys.exit(1 if failed else 0)
PY
}

status=0
for ((r = 1; r <= rounds; ++r)); do
  echo "== round $r of $rounds: $dir, $jobs parallel tests, $busy busy processes${filter:+, tests matching $filter}"
  args=(--parallel "$jobs" --timeout 600)
  [ -z "$filter" ] || args+=(-R "$filter")
  run=(ctest "${args[@]}")
  if [ "$asan" -eq 1 ]; then
    (cd "$dir" && asan_run "$root" "${run[@]}" </dev/null >"$logs/round-$r.out" 2>&1) || true
  else
    (cd "$dir" && "${run[@]}" </dev/null >"$logs/round-$r.out" 2>&1) || true
  fi
  tail -n 3 "$logs/round-$r.out"
  cp "$dir/Testing/Temporary/LastTest.log" "$logs/round-$r.log"
  report "$logs/round-$r.log" "$logs/round-$r.out" "$r" || status=1
done
stop_busy
echo "== logs in $logs"
exit "$status"
