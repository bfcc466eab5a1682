#!/bin/sh
# The whole process of `velnaro identify --smbios DUMP` beside
# `dmidecode --from-dump DUMP -s system-serial-number`, measured side by side
# in one run, and how many times longer velnaro takes (the ratio of the
# medians). With hyperfine when it is installed, else a loop of runs timed
# by the shell's clock.
#
#   bench/compare_dmidecode.sh [BUILD_DIR [DUMP [RUNS]]]
#
# BUILD_DIR defaults to build/linux-i386, DUMP to the T480s dump of the
# fixtures, RUNS to 500.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/linux-i386}
dump=${2:-$here/../shared/fixtures/smbios/lenovo-thinkpad-t480s.bin}
runs=${3:-500}
velnaro=$build/bin/velnaro
for need in "$velnaro" "$dump"; do
  [ -e "$need" ] || { echo "compare_dmidecode: $need is missing" >&2; exit 2; }
done
command -v dmidecode >/dev/null 2>&1 || { echo "compare_dmidecode: no dmidecode here" >&2; exit 2; }
# The log goes to a scratch folder, not the user's own.
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
export XDG_STATE_HOME="$state"
ours="$velnaro identify --smbios $dump"
theirs="dmidecode --from-dump $dump -s system-serial-number"
$ours >/dev/null
$theirs >/dev/null

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine -N --warmup 30 --runs "$runs" --export-json "$state/times.json" "$ours" "$theirs" \
    >/dev/null 2>&1
  python3 - "$state/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
medians = []
for r in results:
    t = sorted(r["times"])
    medians.append(t[len(t) // 2])
    print("%-9s median %.3f ms  (min %.3f, mean %.3f)" % (
        r["command"].split()[0].rsplit("/", 1)[-1], medians[-1] * 1e3, t[0] * 1e3, r["mean"] * 1e3))
print("ratio    %.2f" % (medians[0] / medians[1]))
PY
else
  # The two alternate, so that both see the same load of the machine.
  python3 - "$runs" "$ours" "$theirs" <<'PY'
import subprocess, sys, time
runs = int(sys.argv[1])
commands = [c.split() for c in sys.argv[2:]]
times = [[], []]
for _ in range(runs):
    for i, c in enumerate(commands):
        start = time.perf_counter()
        subprocess.run(c, stdout=subprocess.DEVNULL, check=True)
        times[i].append(time.perf_counter() - start)
medians = [sorted(t)[len(t) // 2] for t in times]
for c, m in zip(commands, medians):
    print("%-9s median %.3f ms" % (c[0].rsplit("/", 1)[-1], m * 1e3))
print("ratio    %.2f" % (medians[0] / medians[1]))
PY
fi
