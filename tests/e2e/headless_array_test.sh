#!/usr/bin/env bash
# End to end: `bearingscope --headless --array` through the real PortAudio path, with an ALSA
# device of four channels standing in for the board (it plays a prepared sound of a square of
# four transducers into the capture stream), and with the simulated source moving an array's
# source; the recording of every channel; the refusals.
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/common.sh"

bearingscope=$(realpath "${1:?usage: headless_array_test.sh path/to/bearingscope}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python=/usr/bin/python3

# A square of four at 0.5 m, and white noise from a far source at 200 degrees, heard 20 dB
# above each transducer's own noise, 12 s at 48000 per second: longer than any capture below.
square_array square.ini
$python - <<'PY'
import numpy as np
rate, n = 48000, 12 * 48000
places = [(0, 0), (0.5, 0), (0.5, 0.5), (0, 0.5)]
rng = np.random.default_rng(3)
spectrum = np.fft.rfft(rng.normal(size=n))
bins = np.arange(spectrum.size)
toward = np.array([np.sin(np.radians(200)), np.cos(np.radians(200))])
channels = []
for place in places:
    lead = np.dot(place, toward) / 343 * rate
    sound = np.fft.irfft(spectrum * np.exp(2j * np.pi * bins * lead / n), n)
    channels.append(sound + rng.normal(size=n) * 0.1)
frames = np.stack(channels, 1)
np.round(frames / np.abs(frames).max() * 20000).astype("<i2").tofile("in.raw")
PY
# The board: an ALSA "file" device that plays in.raw, on a PCM of exactly four channels.
cat >asound.conf <<CONF
pcm.null { type null }
pcm.bschannels {
  type multi
  slaves.a.pcm "null"
  slaves.a.channels 4
  bindings.0 { slave a; channel 0; }
  bindings.1 { slave a; channel 1; }
  bindings.2 { slave a; channel 2; }
  bindings.3 { slave a; channel 3; }
}
pcm.bsboard { type copy; slave.pcm "bschannels" }
pcm.bscapture {
  type file
  slave.pcm "bsboard"
  file "/dev/null"
  infile "$work/in.raw"
  format "raw"
}
pcm.!default bscapture
CONF
export ALSA_CONFIG_PATH=$work/asound.conf

# azimuths CSV COLUMN WANTED ROWS: the CSV has ROWS rows, each detected within 0.5 degrees of
# WANTED in COLUMN.
azimuths() {
  local csv=$1 column=$2 wanted=$3 expected=$4 rows worst
  read -r rows worst < <(tail -n +2 "$csv" | awk -F, -v c="$column" -v w="$wanted" '
    { rows++; d = $c - w; if (d < 0) d = -d; if (d > 180) d = 360 - d
      if ($(c + 3) != 1) d = 999; if (d > worst) worst = d }
    END { printf "%d %.3f\n", rows, worst }')
  [ "$rows" -eq "$expected" ] || fail "$csv: $rows rows, not $expected"
  awk -v w="$worst" 'BEGIN { exit !(w < 0.5) }' || fail "$csv: an azimuth $worst degrees off"
}

# 1: three seconds from the board: every block's azimuth, the recording holds all four
# channels as they came, and --analyze of it gives the same rows but for their clock times.
status=0
"$bearingscope" --headless --device bscapture --rate 48000 --array square.ini --seconds 3 \
  --record rec >live.csv 2>live.err || status=$?
[ "$status" -eq 0 ] || fail "capture: exit $status, $(cat live.err)"
[ "$(head -1 live.csv)" = "time_s,azimuth_deg,azimuth_sd_deg,power,detected,ambiguous,utc" ] ||
  fail "header: $(head -1 live.csv)"
azimuths live.csv 2 200 8
if tail -n +2 live.csv | grep -qv 'Z$'; then fail "live rows without a clock time"; fi
grep -q "stopped after 3.0.* s of sound: 8 blocks, 8 detections, 1 file, 0 frames lost" live.err ||
  fail "summary: $(tail -1 live.err)"
recording=$(sed -n 's/^bearingscope: recording to //p' live.err)
[ "$(soxi -c "$recording")" = 4 ] || fail "recording: $(soxi "$recording" 2>&1)"
bytes=$(sox "$recording" -t raw - | tee recorded.raw | wc -c)
[ "$bytes" -ge $((3 * 48000 * 8)) ] && cmp -s -n "$bytes" recorded.raw in.raw ||
  fail "recording: $bytes bytes, not the captured sound"
"$bearingscope" --analyze "$recording" --array square.ini --quiet >again.csv ||
  fail "analyze: exit $?"
cmp -s <(cut -d, -f1-6 live.csv) <(cut -d, -f1-6 again.csv | head -9) ||
  fail "the recording's rows are not the live ones: $(diff <(cut -d, -f1-6 live.csv) <(cut -d, -f1-6 again.csv) | head -5)"

# 2: the simulated source of two pairs 100 m apart, from the compass azimuth 20 of their
# centre, fixed where it is (the source circles at 306 m: 50 + 306 sin 20, 306 cos 20).
cat >pairs.ini <<'INI'
[transducers]
speed_of_sound = 343
[array]
transducer = -1, 0
transducer = 1, 0
transducer = 99, 0
transducer = 101, 0
group = 1, 2
group = 3, 4
INI
"$bearingscope" --headless --simulate 20 --rate 48000 --array pairs.ini --seconds 2 \
  >fixes.csv 2>fixes.err || fail "simulated pairs: exit $?: $(cat fixes.err)"
read -r rows worst < <(tail -n +2 fixes.csv | awk -F, '
  { rows++; d = sqrt(($8 - 154.66) ^ 2 + ($9 - 287.55) ^ 2); if ($8 == "") d = 999
    if (d > worst) worst = d }
  END { printf "%d %.2f\n", rows, worst }')
[ "$rows" -eq 10 ] || fail "simulated pairs: $rows rows, not 10"
awk -v w="$worst" 'BEGIN { exit !(w < 1) }' || fail "simulated pairs: a fix $worst m off"
grep -q "5 blocks, 10 detections, 5 fixes" fixes.err || fail "fix summary: $(tail -1 fixes.err)"

# 3: what cannot be done is refused with the reason and exit 2, before any row.
printf '%s\n' '[array]' 'transducer = 0, 0' 'transducer = 1, 0' 'transducer = 2, 0' \
  'transducer = 3, 0' 'transducer = 4, 0' >five.ini
refused "too few inputs" "bscapture has 4 input channels and the array 5 transducers" \
  --headless --device bscapture --array five.ini --seconds 1
refused "separation" "--separation does not apply to an array" \
  --headless --simulate 30 --array square.ini --separation 2
refused "azimuth" "--simulate must be a compass azimuth in degrees from 0 up to 360" \
  --headless --simulate 360 --array square.ini
"$bearingscope" --headless --array square.ini --print-settings >printed.ini ||
  fail "print-settings: exit $?"
grep -qx 'transducer = 0.5, 0.5' printed.ini || fail "print-settings: $(cat printed.ini)"

finish headless_array
