#!/usr/bin/env bash
# The window's CPU-seconds per second of audio and its resident memory, two builds side by
# side: in each round both run at the same time, each on an Xvfb of its own with every display
# on the simulated source and correlation running (bench/window_cpu.sh), so that a machine
# shared with other work weighs on both alike; which one starts first alternates.
# WINDOW_SCREEN and WINDOW_HISTORY are passed on to bench/window_cpu.sh.
#   bench/window_compare.sh NEW_BINARY BASE_BINARY [SECONDS] [ROUNDS]
set -euo pipefail
new=$1
base=$2
seconds=${3:-20}
rounds=${4:-4}
here=$(cd "$(dirname "$0")" && pwd)
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

measure() { # label binary display round
  WINDOW_DISPLAY=$3 BEARINGSCOPE=$2 "$here/window_cpu.sh" "$seconds" >"$results/$1.$4"
}
for round in $(seq "$rounds"); do
  first=new second=base
  if [ $((round % 2)) -eq 0 ]; then first=base second=new; fi
  declare -A binary=([new]=$new [base]=$base)
  measure "$first" "${binary[$first]}" :$((300 + 2 * round)) "$round" &
  one=$!
  measure "$second" "${binary[$second]}" :$((301 + 2 * round)) "$round" &
  two=$!
  wait "$one" "$two"
done

/usr/bin/python3 - "$results" "$rounds" "${WINDOW_SCREEN:-1920x1080}" "${WINDOW_HISTORY:-0}" <<'PY'
import statistics, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
screen, history = sys.argv[3], sys.argv[4] == "1"

def read(label, key):
    values = []
    for r in range(1, rounds + 1):
        for line in open(f"{folder}/{label}.{r}"):
            if line.startswith(key):
                values.append(float(line.split(":")[1].split()[0]))
    return values
cpu = {label: read(label, "CPU-seconds per second of audio") for label in ("new", "base")}
rss = {label: read(label, "resident memory") for label in ("new", "base")}
ratios = [n / b for n, b in zip(cpu["new"], cpu["base"])]
shown = "every display on" + (", bearing history open" if history else "")
print(f"window at {screen}, {shown}, {rounds} rounds side by side (median, range)")
for label in ("new", "base"):
    print(f"  {label:<5} CPU-s per audio-s {statistics.median(cpu[label]):.4f} "
          f"({min(cpu[label]):.4f}-{max(cpu[label]):.4f}), resident "
          f"{statistics.median(rss[label]):.1f} MB ({min(rss[label]):.1f}-{max(rss[label]):.1f})")
print(f"new / base, CPU: {statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f}); "
      f"targets: at most 0.08 CPU-s per audio-s, memory no more than 50 MB")
PY
