#!/usr/bin/env bash
# End to end: `bearingscope --analyze FILE --array A.ini` on four-channel WAV, RF64 and FLAC
# files made with NumPy and SoX: the azimuth all the way round, the fix where two groups'
# bearings cross, the picture, and arrays or files that cannot work refused with exit 2.
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/common.sh"

bearingscope=$(realpath "${1:?usage: array_test.sh path/to/bearingscope}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY

# sound.py OUT X Y [far]: white noise from (X, Y) m, or from the azimuth X degrees when far,
# heard by the transducers of places.txt with their own noise 20 dB down, at 48000 per
# second, three seconds; OUT ending in .rf64 is written as RF64.
cat >sound.py <<'PY'
import struct, sys, wave
import numpy as np
out, a, b = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
far = len(sys.argv) > 4
places = np.loadtxt("places.txt", ndmin=2)
rate, n = 48000, 3 * 48000
rng = np.random.default_rng(7)
spectrum = np.fft.rfft(rng.normal(size=n))
bins = np.arange(spectrum.size)
channels = []
for x, y in places:
    if far:
        seconds = -(x * np.sin(np.radians(a)) + y * np.cos(np.radians(a))) / 343
    else:
        seconds = np.hypot(a - x, b - y) / 343
    sound = np.fft.irfft(spectrum * np.exp(-2j * np.pi * bins * seconds * rate / n), n)
    channels.append(sound + rng.normal(size=n) * 0.1)
frames = np.stack(channels, 1)
data = np.round(frames / np.abs(frames).max() * 20000).astype("<i2").tobytes()
if out.endswith(".rf64"):
    k = len(places)
    fmt = struct.pack("<HHIIHH", 1, k, rate, rate * 2 * k, 2 * k, 16)
    ds64 = struct.pack("<QQQI", 4 + 36 + 8 + len(fmt) + 8 + len(data), len(data), n, 0)
    with open(out, "wb") as f:
        f.write(b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE")
        f.write(b"ds64" + struct.pack("<I", len(ds64)) + ds64)
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", 0xFFFFFFFF) + data)
else:
    with wave.open(out, "wb") as f:
        f.setnchannels(len(places)); f.setsampwidth(2); f.setframerate(rate); f.writeframes(data)
PY
python=/usr/bin/python3

# 1: a square of four at 0.5 m; a far source at 200 degrees, behind and to the left.
printf '0 0\n0.5 0\n0.5 0.5\n0 0.5\n' >places.txt
square_array square.ini
$python sound.py square.wav 200 0 far
$python sound.py square.rf64 200 0 far
sox square.wav square.flac
for file in square.wav square.rf64 square.flac; do
  if ! "$bearingscope" --analyze "$file" --array square.ini >"$file.csv" 2>"$file.err"; then
    fail "$file: exit $?: $(cat "$file.err")"
    continue
  fi
  [ "$(head -1 "$file.csv")" = "time_s,azimuth_deg,azimuth_sd_deg,power,detected,ambiguous,utc" ] ||
    fail "$file: header $(head -1 "$file.csv")"
  summary=$(tail -n +2 "$file.csv" | awk -F, '
    { rows++; d = $2 - 200; if (d < 0) d = -d; if (d > worst) worst = d
      if ($5 != 1 || $6 != 0 || $7 != "") bad++ }
    END { printf "%d %.3f %d", rows, worst, bad }')
  read -r rows worst bad <<<"$summary"
  [ "$rows" -eq 8 ] || fail "$file: $rows rows, not 8"
  [ "$bad" -eq 0 ] || fail "$file: $bad rows not detected, flagged two-sided or with a clock time"
  awk -v w="$worst" 'BEGIN { exit !(w < 0.5) }' || fail "$file: azimuth off by $worst degrees"
done
cmp -s square.wav.csv square.flac.csv || fail "WAV and FLAC of the same sound gave other rows"
cmp -s square.wav.csv square.rf64.csv || fail "WAV and RF64 of the same sound gave other rows"
# A recording named by the recorder says when it started: its rows carry the clock time of
# each block's end (16384 frames at 48000 per second end at 0.341 s).
cp square.wav 26_12_16_12_00_00.wav
TZ=UTC "$bearingscope" --analyze 26_12_16_12_00_00.wav --array square.ini >stamped.csv 2>&1 ||
  fail "stamped: exit $?"
[ "$(sed -n 2p stamped.csv | cut -d, -f7)" = "2026-12-16T12:00:00.341Z" ] ||
  fail "stamped: first row $(sed -n 2p stamped.csv)"

# 2: two pairs 100 m apart facing +y, a source at (130, 320) m: a fix on every block.
printf '%s\n' '-1 0' '1 0' '99 0' '101 0' >places.txt
cat >pairs.ini <<'INI'
[array]
transducer = -1, 0
transducer = 1, 0
transducer = 99, 0
transducer = 101, 0
group = 1, 2
group = 3, 4
INI
$python sound.py pairs.wav 130 320
"$bearingscope" --analyze pairs.wav --array pairs.ini --speed-of-sound 343 --plot plan.png \
  >pairs.csv 2>pairs.err || fail "pairs: exit $?: $(cat pairs.err)"
header="time_s,group,azimuth_deg,azimuth_sd_deg,power,detected,ambiguous,x_m,y_m,"
header+="ellipse_major_m,ellipse_minor_m,ellipse_angle_deg,no_fix,utc"
[ "$(head -1 pairs.csv)" = "$header" ] || fail "pairs: header $(head -1 pairs.csv)"
# fixes_near NAME CSV COLUMN ROWS: the CSV's ROWS rows each give a fix, x in COLUMN and y after
# it, within 3.4 m of the source at (130, 320).
fixes_near() {
  local name=$1 csv=$2 column=$3 expected=$4 rows nofix worst
  read -r rows nofix worst < <(tail -n +2 "$csv" | awk -F, -v x="$column" '
    { rows++; if ($x == "") { nofix++; next }
      d = sqrt(($x - 130) ^ 2 + ($(x + 1) - 320) ^ 2); if (d > worst) worst = d }
    END { printf "%d %d %.2f\n", rows, nofix, worst }')
  [ "$rows" -eq "$expected" ] || fail "$name: $rows rows, not $expected"
  [ "$nofix" -eq 0 ] || fail "$name: $nofix rows without a fix"
  awk -v w="$worst" 'BEGIN { exit !(w < 3.4) }' || fail "$name: fix $worst m from the source"
}
fixes_near pairs pairs.csv 8 16
[ "$(identify -format '%w %h' plan.png 2>/dev/null)" = "1200 900" ] || fail "no plan.png"

# 3: what cannot work is refused with the reason and exit 2, before any row.
printf '[array]\ntransducer = 0, 0\n' >one.ini
printf '[array]\ntransducer = 0,0\ntransducer = 1,0\ntransducer = 0,0\n' >same.ini
printf '[array]\ntransducer = 0,0\ntransducer = 1,0\ntransducer = 9,0\ngroup = 1,2\ngroup = 2,3\n' \
  >overlap.ini
printf '[input]\nrate = 48000\n' >none.ini
refused "one transducer" "an array takes 2 to 8" --analyze square.wav --array one.ini
refused "one place" "transducers 1 and 3 are less than 1 mm apart" --analyze square.wav --array same.ini
refused "overlap" "groups 1 and 2 both hold channel 2" --analyze square.wav --array overlap.ini
refused "no array" "none.ini gives no array" --analyze square.wav --array none.ini
sox -n -r 48000 -c 2 -b 16 stereo.wav synth 1 whitenoise
refused "too few channels" "the array has 4 transducers and the sound only 2 channels" \
  --analyze stereo.wav --array square.ini
refused "separation" "--separation does not apply to an array" \
  --analyze square.wav --array square.ini --separation 2
refused "two files" "--array analyzes one file" --analyze square.wav square.flac --array square.ini

# 4: two stations, each one of the pairs above analyzed as two transducers; their rows are
# given the clock times a station writes, the second's a tenth of a second later. --fix
# crosses them at the source.
sox pairs.wav a.wav remix 1 2
sox pairs.wav b.wav remix 3 4
# The rows of a file whose start is not known end in an empty utc column.
with_clock() {
  awk -F, -v start="$2" 'NR == 1 { print; next }
    { ms = int(start + $1 * 1000 + 0.5)
      printf "%s2026-12-16T12:00:%02d.%03dZ\n", $0, int(ms / 1000), ms % 1000 }' "$1"
}
for station in a b; do
  "$bearingscope" --analyze "$station.wav" --separation 2 --speed-of-sound 343 --quiet \
    >"$station.plain.csv" || fail "station $station: exit $?"
done
with_clock a.plain.csv 0 >a.csv
with_clock b.plain.csv 100 >b.csv
printf '# x, y, facing\nstation = 0, 0, 0\nstation = 100, 0, 0\n' >stations.ini
"$bearingscope" --fix a.csv b.csv --stations stations.ini --plot stations.svg >fixes.csv \
  2>fixes.err || fail "fix: exit $?: $(cat fixes.err)"
header="utc,utc_b,azimuth_a_deg,azimuth_a_sd_deg,azimuth_b_deg,azimuth_b_sd_deg,x_m,y_m,"
header+="ellipse_major_m,ellipse_minor_m,ellipse_angle_deg,no_fix"
[ "$(head -1 fixes.csv)" = "$header" ] || fail "fix: header $(head -1 fixes.csv)"
fixes_near fix fixes.csv 7 8
grep -q "<svg" stations.svg || fail "fix: no plan drawn"
# The same two stations as arrays of one pair each, in recordings named by the recorder: their
# rows carry the clock time, and --fix crosses them as it does a pair's.
printf '[array]\ntransducer = -1, 0\ntransducer = 1, 0\n' >pair.ini
mkdir north south
cp a.wav north/26_12_16_12_00_00.wav
cp b.wav south/26_12_16_12_00_00.wav
for station in north south; do
  TZ=UTC "$bearingscope" --analyze "$station/26_12_16_12_00_00.wav" --array pair.ini \
    --speed-of-sound 343 --quiet >"$station.csv" || fail "array station $station: exit $?"
done
"$bearingscope" --fix north.csv south.csv --stations stations.ini >array-fixes.csv 2>fixes.err ||
  fail "array stations: exit $?: $(cat fixes.err)"
fixes_near "array stations" array-fixes.csv 7 8
printf 'station = 0, 0, 0\n' >one-station.ini
refused "no clock" "a.plain.csv cannot be paired: its rows have no clock time" \
  --fix a.plain.csv b.csv --stations stations.ini
refused "one station" "one-station.ini gives one station" --fix a.csv b.csv --stations one-station.ini
refused "one file" "--fix crosses the rows of two stations" --fix a.csv --stations stations.ini
refused "group rows" "its rows are those of an array's groups" --fix pairs.csv b.csv \
  --stations stations.ini

finish array
