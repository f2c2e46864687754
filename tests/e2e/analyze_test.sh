#!/usr/bin/env bash
# End to end: `bearingscope --analyze` on stereo noise made with SoX, with known delays
# between the channels, in several file formats; and its exit statuses for unreadable
# files and bad options.
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/common.sh"

bearingscope=$(realpath "${1:?usage: analyze_test.sh path/to/bearingscope}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 1: the right channel 10 samples behind the left at 44100: .2268 ms, -2.86 deg reflected.
stereo_noise right10.wav 44100 8 10
"$bearingscope" --analyze right10.wav >right10.csv 2>right10.err
expect_rows right10.csv 21 0.2268 -2.86
grep -q "right10.wav: 21 correlation runs, 21 detections" right10.err ||
  fail "summary: $(cat right10.err)"
"$bearingscope" --analyze right10.wav --no-reflect >noreflect.csv 2>/dev/null
expect_rows noreflect.csv 21 0.2268 2.86

# 2: the left channel 25 samples behind the right at 48000, converted at the file's own rate,
# with a shorter block and the bearing settings given.
stereo_noise left25.wav 48000 4 -25
"$bearingscope" --analyze left25.wav --block-size 4096 --speed-of-sound 343 \
  --separation 2 >left25.csv 2>/dev/null
# -25 / 48 ms x 343 m/s = -0.1786 m over 2 m: asin(-0.0893) = -5.12 deg, reflected 5.12.
expect_rows left25.csv 46 -0.5208 5.12
# Over 0.1 m the path is longer than the baseline: no bearing, on this side as on the other.
"$bearingscope" --analyze left25.wav --block-size 4096 --separation 0.1 >left25b.csv 2>/dev/null
expect_rows left25b.csv 46 -0.5208 ""

# 3: other formats libsndfile reads, converted to 16 bits on the way.
sox right10.wav -b 24 right10_24.wav
sox right10.wav -e floating-point -b 32 right10_float.wav
sox right10.wav right10.flac
for f in right10_24.wav right10_float.wav right10.flac; do
  "$bearingscope" --analyze "$f" >"$f.csv" 2>/dev/null || fail "$f: exit $?"
  expect_rows "$f.csv" 21 0.2268 -2.86
done


# 4: silence shows nothing: every peak is 0, at element 0 of the lag plot.
sox -D -n -r 44100 -c 2 -b 16 silence.wav trim 0 2
"$bearingscope" --analyze silence.wav >silence.csv 2>/dev/null
if [ "$(tail -n +2 silence.csv | grep -c '^[0-9.]*,-92.8798,0.0,0,$')" -ne 5 ]; then
  fail "silence: $(sed -n 2p silence.csv)"
fi
# Quiet noise (peaks near 360) stays under the threshold of 500, and passes one of 100.
stereo_noise quiet.wav 44100 2 10 0.001
"$bearingscope" --analyze quiet.wav >quiet.csv 2>/dev/null
if tail -n +2 quiet.csv | grep -vq ',0,$'; then fail "quiet noise detected: $(sed -n 2p quiet.csv)"; fi
"$bearingscope" --analyze quiet.wav --threshold 100 >quiet100.csv 2>/dev/null
expect_rows quiet100.csv 5 0.2268 -2.86

# 5: files that cannot be read: exit 3 and one line naming the file.
echo "not sound" >notes.wav
for f in missing.wav notes.wav "$work"; do
  status=0
  "$bearingscope" --analyze "$f" >out.csv 2>err.txt || status=$?
  if [ "$status" -ne 3 ] || [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -qF "$f" err.txt; then
    fail "unreadable $f: exit $status, $(cat err.txt)"
  fi
done

# 6: bad options: exit 2 and nothing analyzed.
for args in "--analyze right10.wav --block-size 1000" "--analyze right10.wav --block-size 128" \
  "--analyze right10.wav --block-size 131072" "--analyze right10.wav --threshold lots" \
  "--analyze right10.wav --speed-of-sound fast" "--analyze right10.wav --separation 0" \
  "--analyze right10.wav --frobnicate" "--analyze" "--threshold 3" "right10.wav"; do
  status=0
  # shellcheck disable=SC2086
  "$bearingscope" $args >out.csv 2>err.txt || status=$?
  if [ "$status" -ne 2 ] || [ -s out.csv ]; then
    fail "options '$args': exit $status, $(cat err.txt)"
  fi
done

finish analyze
