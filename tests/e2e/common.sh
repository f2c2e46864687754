# Helpers of the end-to-end scripts, sourced after `set -euo pipefail`.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# finish NAME: the script's result.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$1 end to end: all checks passed"
}

# stereo_noise OUT RATE SECONDS RIGHT_LAG [VOLUME]: white noise with the right channel
# RIGHT_LAG samples behind the left (negative: the left behind the right).
stereo_noise() {
  local out=$1 rate=$2 seconds=$3 lag=$4 volume=${5:-0.3}
  sox -R -n -r "$rate" -c 1 -b 16 src.wav synth "$seconds" whitenoise vol "$volume"
  local ahead=0 behind=$lag
  if [ "$lag" -lt 0 ]; then ahead=$((-lag)) behind=0; fi
  sox src.wav left.wav pad "${ahead}s" "${behind}s"
  sox src.wav right.wav pad "${behind}s" "${ahead}s"
  sox -M left.wav right.wav "$out"
}

# expect_rows CSV MIN_ROWS DELAY_MS BEARING: every row is a detection with that delay and
# bearing, and there are at least MIN_ROWS of them.
expect_rows() {
  local csv=$1 min_rows=$2 delay=$3 bearing=$4
  if [ "$(head -1 "$csv")" != "time_s,delay_ms,peak,detected,bearing_deg,delay_sd_ms,bearing_sd_deg,utc" ]; then
    fail "$csv: no CSV header"
  fi
  local summary
  summary=$(tail -n +2 "$csv" | awk -F, -v d="$delay" -v b="$bearing" '
    { rows++ }
    $2 != d || $4 != 1 || $5 != b { bad++; if (bad == 1) first = $0 }
    END { printf "%d %d %s", rows, bad, first }')
  read -r rows bad first <<<"$summary"
  if [ "$rows" -lt "$min_rows" ] || [ "$bad" -ne 0 ]; then
    fail "$csv: $rows rows (at least $min_rows wanted), $bad not showing $delay ms / $bearing deg, first: $first"
  fi
}

# refused NAME REASON COMMAND...: `bearingscope COMMAND...` exits with 2 before any row, saying
# REASON on standard error. Needs $bearingscope.
refused() {
  local name=$1 reason=$2
  shift 2
  local status=0
  "$bearingscope" "$@" >refused.csv 2>refused.err || status=$?
  [ "$status" -eq 2 ] || fail "$name: exit $status, not 2"
  grep -qF -- "$reason" refused.err || fail "$name: no \"$reason\" in: $(cat refused.err)"
  [ ! -s refused.csv ] || fail "$name: wrote rows"
}

# square_array OUT: the settings file of a square of four transducers 0.5 m apart, in air.
square_array() {
  printf '%s\n' '[transducers]' 'speed_of_sound = 343' '[array]' 'transducer = 0, 0' \
    'transducer = 0.5, 0' 'transducer = 0.5, 0.5' 'transducer = 0, 0.5' >"$1"
}
