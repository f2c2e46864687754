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

# 4: a mono file is both channels: no delay, a bearing of 0.
sox -R -n -r 22050 -c 1 -b 16 mono.wav synth 3 whitenoise vol 0.3
"$bearingscope" --analyze mono.wav >mono.csv 2>/dev/null
expect_rows mono.csv 4 0.0000 0.00

# 5: silence shows nothing: every peak is 0, at element 0 of the lag plot, with either weighting.
sox -D -n -r 44100 -c 2 -b 16 silence.wav trim 0 2
for weighting in plain phat; do
  "$bearingscope" --analyze silence.wav --weighting "$weighting" >silence.csv 2>/dev/null
  if [ "$(tail -n +2 silence.csv | grep -c '^[0-9.]*,-92.8798,0.0,0,$')" -ne 5 ]; then
    fail "silence, $weighting: $(sed -n 2p silence.csv)"
  fi
done
# The peak is the correlation coefficient in thousandths, whatever the level: quiet noise
# delayed on one channel is as correlated as loud noise.
stereo_noise quiet.wav 44100 2 10 0.001
"$bearingscope" --analyze quiet.wav >quiet.csv 2>/dev/null
expect_rows quiet.csv 5 0.2268 -2.86
# Unrelated noise on the two channels (the same noise 0.4 s apart, beyond any lag of a block)
# peaks at a few tens: no detection at the default threshold, and none at the largest one.
sox -R -n -r 44100 -c 1 -b 16 a.wav synth 2 whitenoise vol 0.3
sox -R -n -r 44100 -c 1 -b 16 b.wav synth 2.5 whitenoise vol 0.3
sox b.wav b_late.wav trim 0.4 2
sox -M a.wav b_late.wav unrelated.wav
for threshold in 500 32767; do
  "$bearingscope" --analyze unrelated.wav --threshold "$threshold" >unrelated.csv 2>/dev/null
  if tail -n +2 unrelated.csv | grep -vq ',0,$'; then
    fail "unrelated noise detected at $threshold: $(sed -n 2p unrelated.csv)"
  fi
done
if tail -n +2 unrelated.csv | awk -F, '$3 >= 100 { found = 1 } END { exit !found }'; then
  fail "unrelated noise peaks at 100 or more: $(sed -n 2p unrelated.csv)"
fi
"$bearingscope" --analyze unrelated.wav --threshold 0 >unrelated0.csv 2>/dev/null
if tail -n +2 unrelated0.csv | grep -q ',0,$'; then fail "threshold 0: $(sed -n 2p unrelated0.csv)"; fi

# The phase transform finds the same delay, and its peak is in the same thousandths.
"$bearingscope" --analyze right10.wav --weighting phat >phat.csv 2>/dev/null
expect_rows phat.csv 21 0.2268 -2.86
# Sub-sample delay: the right channel 10.5 samples behind, made by resampling noise taken at
# twice the rate, 21 samples apart there.
stereo_noise fine.wav 88200 4 21
sox fine.wav -r 44100 half.wav rate -v
"$bearingscope" --analyze half.wav --subsample >half.csv 2>/dev/null
"$bearingscope" --analyze half.wav >whole.csv 2>/dev/null
# 10.5 samples at 44100 is .2381 ms; whole samples give 10 or 11 (.2268 or .2494).
if ! tail -n +2 half.csv | awk -F, '{ rows++; if ($2 < 0.2370 || $2 > 0.2392) bad++ }
    END { exit !(rows >= 8 && bad == 0) }'; then
  fail "sub-sample: $(sed -n 2p half.csv)"
fi
if tail -n +2 whole.csv | awk -F, '$2 != "0.2268" && $2 != "0.2494" { bad++ } END { exit !bad }'; then
  fail "whole samples: $(sed -n 2p whole.csv)"
fi

# 6: files that cannot be read: exit 3 and one line naming the file.
echo "not sound" >notes.wav
for f in missing.wav notes.wav "$work"; do
  status=0
  "$bearingscope" --analyze "$f" >out.csv 2>err.txt || status=$?
  if [ "$status" -ne 3 ] || [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -qF "$f" err.txt; then
    fail "unreadable $f: exit $status, $(cat err.txt)"
  fi
done

# 7: bad options: exit 2 and nothing analyzed.
for args in "--analyze right10.wav --block-size 1000" "--analyze right10.wav --block-size 128" \
  "--analyze right10.wav --block-size 131072" "--analyze right10.wav --threshold lots" \
  "--analyze right10.wav --speed-of-sound fast" "--analyze right10.wav --separation 0" \
  "--analyze right10.wav --frobnicate" "--analyze right10.wav --weighting loud" \
  "--analyze" "--threshold 3" "right10.wav"; do
  status=0
  # shellcheck disable=SC2086
  "$bearingscope" $args >out.csv 2>err.txt || status=$?
  if [ "$status" -ne 2 ] || [ -s out.csv ]; then
    fail "options '$args': exit $status, $(cat err.txt)"
  fi
done

finish analyze
