#!/usr/bin/env bash
# CPU time and resident memory of the window with every display running on the simulated
# source, correlation on, under Xvfb: CPU-seconds per second of audio (from /proc over the
# measured span) and the resident set at the end. WINDOW_DISPLAY names the display to start
# (a free one at random by default), WINDOW_SCREEN its size (1920x1080 by default; the window
# opens fitted on a smaller one), WINDOW_HISTORY=1 opens View > Bearing history as well, and
# WINDOW_ARRAY=FILE listens with the array of the settings file FILE, one simulated channel per
# transducer, with View > Array open.
#   bench/window_cpu.sh [SECONDS]
set -euo pipefail
seconds=${1:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
binary=${BEARINGSCOPE:-$here/build/app/bearingscope}
ticks=$(getconf CLK_TCK)

display=${WINDOW_DISPLAY:-:$((190 + RANDOM % 100))}
screen=${WINDOW_SCREEN:-1920x1080}
array=${WINDOW_ARRAY:-}
if [ "${WINDOW_HISTORY:-0}" = 1 ] || [ -n "$array" ]; then
  command -v xdotool >/dev/null || { echo "window_cpu: WINDOW_HISTORY and WINDOW_ARRAY need xdotool" >&2; exit 1; }
fi
Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp &
xvfb=$!
trap 'kill "$app" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$binary" --simulate 30 --start --correlate ${array:+--array "$array"} &
app=$!
sleep 5 # start-up and the first transforms are not part of the steady state
# No window manager runs here: the keys go to the main window by its id.
for key in ${WINDOW_HISTORY:+ctrl+h} ${array:+ctrl+g}; do
  [ "$key" = ctrl+h ] && [ "${WINDOW_HISTORY:-0}" != 1 ] && continue
  window=$(DISPLAY=$display xdotool search --pid "$app" --name "sound board display" | head -1)
  DISPLAY=$display xdotool windowfocus --sync "$window" key --window "$window" "$key"
  sleep 1
done

cpu() { awk '{print $14 + $15}' "/proc/$app/stat"; }
before=$(cpu)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu)
end=$(date +%s.%N)
rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")

awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" -v t="$ticks" -v r="$rss_kb" 'BEGIN {
  wall = e - s; cpu = (a - b) / t;
  printf "audio seconds: %.1f\nCPU seconds: %.2f\nCPU-seconds per second of audio: %.4f\nresident memory: %.1f MB\n",
         wall, cpu, cpu / wall, r / 1024
}'
