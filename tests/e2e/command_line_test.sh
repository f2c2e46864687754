#!/usr/bin/env bash
# End to end: what the command line refuses before it does anything (options given twice or
# beside a command they do not belong to, impossible geometry, a window with no display to
# open), what --analyze says of files it cannot trust (one channel, cut short, not a regular
# file), and file and folder names that are not UTF-8.
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/common.sh"

bearingscope=$(realpath "${1:?usage: command_line_test.sh path/to/bearingscope}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# expect_exit STATUS MESSAGE ARGS...: the program, with no display, exits with STATUS, writes
# nothing on standard output and one line with MESSAGE (then the hint) on standard error.
expect_exit() {
  local want=$1 message=$2 status=0
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$bearingscope" "$@" \
    >out.txt 2>err.txt || status=$?
  if [ "$status" -ne "$want" ] || [ -s out.txt ] || ! grep -qF -- "$message" err.txt; then
    fail "$*: exit $status (wanted $want), $(cat err.txt)"
  fi
}

stereo_noise good.wav 44100 2 10

# 1: options given twice or beside a command they do not belong to.
# --analyze names one file or folder each time; given twice, both are analysed.
"$bearingscope" --analyze good.wav --analyze good.wav >out.txt 2>err.txt ||
  fail "--analyze twice: exit $?, $(cat err.txt)"
[ "$(grep -c '^good.wav,' out.txt)" -gt 0 ] || fail "--analyze twice: no rows led by the file"
expect_exit 2 "--threshold is given 2 times" --analyze good.wav --threshold 1 --threshold 2
expect_exit 2 "--start is given 2 times" --start --start
# A number beyond a double is out of range, not "not a number".
expect_exit 2 '--separation must be a number of metres above 0, not "1e309" (out of range)' \
  --analyze good.wav --separation 1e309
expect_exit 2 '--speed-of-sound must' --analyze good.wav --speed-of-sound "1$(printf '%0400d' 0)"
grep -qF '(out of range)' err.txt || fail "a 401-digit speed of sound: $(cat err.txt)"
expect_exit 2 "--analyze cannot be combined with --list-devices" --analyze good.wav --list-devices
expect_exit 2 "--record cannot be combined with --list-devices" --list-devices --record x
expect_exit 1 "cannot open . for the rows" --analyze good.wav --output .
ln -s rows-elsewhere.csv planted.csv
expect_exit 1 "cannot open planted.csv for the rows: it is a symbolic link" --analyze good.wav \
  --output planted.csv
[ ! -e rows-elsewhere.csv ] || fail "--output wrote through a link"
expect_exit 2 "--list-files lists the files of --analyze FILE or --files-from LIST" --list-files
echo good.wav >list.txt
for option in --start --correlate "--simulate 30" --headless "--seconds 1"; do
  # shellcheck disable=SC2086
  expect_exit 2 "${option%% *} cannot be combined with --analyze" --analyze good.wav $option
  # shellcheck disable=SC2086
  expect_exit 2 "${option%% *} cannot be combined with --files-from" --files-from list.txt $option
done
for option in --start --correlate; do
  expect_exit 2 "$option cannot be combined with --headless" --headless --simulate 0 $option
done

# 2: a speed of sound or a separation not above 0 gives no bearing.
for option in "--speed-of-sound 0" "--speed-of-sound -330" "--separation -1.5" "--separation 0"; do
  # shellcheck disable=SC2086
  expect_exit 2 "${option% *} must be a number of metres" --analyze good.wav $option
  # shellcheck disable=SC2086
  expect_exit 2 "${option% *} must be a number of metres" --headless --simulate 10 $option
done

# 3: the window's options are checked before a display is needed, as the station's are.
for bearing in abc nan 200; do
  expect_exit 2 "--simulate must be a bearing in degrees from -90 to 90, not \"$bearing\"" \
    --simulate "$bearing"
done
expect_exit 2 "unknown option 'bogus'" --bogus
for option in --help --help-all --version; do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bearingscope" $option >out.txt \
    2>err.txt || status=$?
  if [ "$status" -ne 0 ] || [ ! -s out.txt ]; then
    fail "$option without a display: exit $status, $(cat err.txt)"
  fi
done
# Help and the version that cannot be written fail with the reason, not as done.
if [ -w /dev/full ]; then
  for option in --help --version; do
    status=0
    "$bearingscope" $option >/dev/full 2>err.txt || status=$?
    if [ "$status" -ne 1 ] ||
      ! grep -qxF "bearingscope: cannot write the ${option#--}: No space left on device" err.txt; then
      fail "$option >/dev/full: exit $status, $(cat err.txt)"
    fi
  done
fi
expect_exit 1 "no display to open the window on" --simulate 30
# A display that cannot be opened: one plain line, not Qt's abort.
display=99
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE DISPLAY=":$display" \
  timeout 20 "$bearingscope" --simulate 30 >out.txt 2>err.txt || status=$?
if [ "$status" -ne 1 ] || [ "$(wc -l <err.txt)" -ne 1 ] ||
  ! grep -qF "cannot open the display \":$display\"" err.txt; then
  fail "unreachable display: exit $status, $(cat err.txt)"
fi

# A settings file the window cannot read is said in a message box as well, for an operator who
# started the window from a desktop; the box waits to be read, and the window does not open.
if command -v Xvfb >/dev/null && command -v xwininfo >/dev/null; then
  Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$display" \
    "$bearingscope" --settings none.ini >out.txt 2>err.txt &
  window=$!
  shown=""
  for _ in $(seq 50); do
    shown=$(DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -F '"BearingScope"' || true)
    [ -n "$shown" ] && break
    sleep 0.2
  done
  [ -n "$shown" ] || fail "unreadable settings for the window: no message box"
  grep -qF "cannot read the settings file none.ini" err.txt ||
    fail "unreadable settings for the window: $(cat err.txt)"
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
fi

# 4: files that --analyze cannot trust.
sox -R -n -r 22050 -c 1 -b 16 mono.wav synth 3 whitenoise vol 0.3
"$bearingscope" --analyze mono.wav >mono.csv 2>mono.err || fail "mono: exit $?"
[ "$(wc -l <mono.csv)" -eq 1 ] || fail "mono: rows of a bearing: $(sed -n 2p mono.csv)"
grep -qF "mono.wav has one channel: no correlation" mono.err || fail "mono: $(cat mono.err)"

frames=$(soxi -s good.wav)
head -c 200000 good.wav >cut.wav
status=0
"$bearingscope" --analyze cut.wav >cut.csv 2>cut.err || status=$?
[ "$status" -eq 3 ] || fail "cut: exit $status"
grep -qF "cut.wav: the file ends after 49989 of $frames frames" cut.err || fail "cut: $(cat cut.err)"
[ "$(wc -l <cut.csv)" -gt 2 ] || fail "cut: the rows before the cut are gone"

mkfifo pipe.wav
expect_exit 3 "pipe.wav: it is a named pipe (FIFO), not a regular file" --analyze pipe.wav
expect_exit 3 "/dev/zero: it is a device, not a regular file" --analyze /dev/zero
echo "not sound" >notes.wav
expect_exit 3 "notes.wav: it is not a sound file in a format this program reads" \
  --analyze notes.wav

# 5: a settings file under the options: its values apply, an option given overrides it, a
# partly wrong one warns and goes on, one that cannot be read stops before anything starts.
"$bearingscope" --analyze good.wav >plain.csv 2>/dev/null || fail "settings: plain analysis: exit $?"
printf '# site\r\n[correlation]\r\nblock_size = 4096\r\nthreshold = 100\r\n' >"site one.ini"
"$bearingscope" --settings "site one.ini" --analyze good.wav >site.csv 2>site.err ||
  fail "settings: exit $?, $(cat site.err)"
! grep -q warning site.err || fail "settings: a good file warns: $(cat site.err)"
# Blocks of 4096 samples give about four times the rows of 16384.
rows() { tail -n +2 "$1" | wc -l; }
[ "$(rows site.csv)" -ge $(($(rows plain.csv) * 3)) ] ||
  fail "settings: block_size not applied: $(rows site.csv) rows against $(rows plain.csv)"
"$bearingscope" --settings "site one.ini" --block-size 16384 --threshold 500 --analyze good.wav \
  >over.csv 2>/dev/null || fail "settings overridden: exit $?"
cmp -s over.csv plain.csv || fail "settings: --block-size does not override the file"
printf '[correlation]\nblock_size = 1000\nblock_size = 4096\ncolour = red\n' >partly.ini
"$bearingscope" --settings partly.ini --analyze good.wav >partly.csv 2>partly.err ||
  fail "partly wrong settings: exit $?, $(cat partly.err)"
grep -qF "bearingscope: warning: Not all of partly.ini could be applied; the rest was." \
  partly.err || fail "partly wrong settings: $(cat partly.err)"
grep -qF '  line 2: block_size: "1000" is not a power of two from 256 to 65536' partly.err ||
  fail "partly wrong settings, the bad value: $(cat partly.err)"
grep -qF "  line 4: unknown key colour in [correlation]" partly.err ||
  fail "partly wrong settings, the unknown key: $(cat partly.err)"
[ "$(rows partly.csv)" -eq "$(rows site.csv)" ] || fail "partly wrong settings: block not applied"
expect_exit 2 "cannot read the settings file none.ini: No such file or directory" \
  --settings none.ini --analyze good.wav
expect_exit 2 "cannot read the settings file none.ini: No such file or directory" \
  --settings none.ini --headless --simulate 0 --seconds 0.2
expect_exit 2 "cannot read the settings file none.ini: No such file or directory" \
  --settings none.ini
expect_exit 2 ". is a folder, not a settings file" --settings . --analyze good.wav
# A file that would keep the reader waiting is refused at once, not waited on.
mkfifo settings.fifo
expect_exit 2 "settings.fifo is not a regular file" --settings settings.fifo --analyze good.wav
if [ -r /proc/kmsg ]; then
  expect_exit 2 "cannot read the settings file /proc/kmsg: reading it would wait" \
    --settings /proc/kmsg --analyze good.wav
fi
expect_exit 2 "--settings cannot be combined with --list-devices" --settings x.ini --list-devices

# 6: names that are not UTF-8 are used as given.
latin1=$'lat\xe9'
cp good.wav "$latin1.wav"
"$bearingscope" --analyze "$latin1.wav" >latin1.csv 2>latin1.err || fail "Latin-1 file: exit $?"
[ "$(wc -l <latin1.csv)" -gt 2 ] || fail "Latin-1 file: $(cat latin1.err)"
"$bearingscope" --analyze="$latin1.wav" >/dev/null 2>&1 || fail "--analyze=Latin-1 file: exit $?"
"$bearingscope" --headless --simulate 20 --seconds 0.5 --record "rec_$latin1" \
  >/dev/null 2>rec.err || fail "Latin-1 folder: exit $?, $(cat rec.err)"
recorded=("rec_$latin1"/*.wav)
[ -f "${recorded[0]}" ] || fail "Latin-1 folder: nothing recorded in it: $(ls)"

# 7: --print-settings prints what a command runs with, which --settings takes back as it was.
printf '[recording]\nsize_limit_kb = 5000\nlimit_on = true\n[input]\nrate = 48000\n' >site.ini
printf '[correlation]\nthreshold = 300\n[bands]\ngains_db = -6, 3\n' >>site.ini
for command in "--analyze good.wav" "--headless --simulate 10"; do
  # shellcheck disable=SC2086
  env -u DISPLAY "$bearingscope" $command --settings site.ini --block-size 4096 --print-settings \
    >printed.ini 2>printed.err || fail "--print-settings $command: exit $?, $(cat printed.err)"
  # shellcheck disable=SC2086
  env -u DISPLAY "$bearingscope" $command --settings printed.ini --print-settings \
    >again.ini 2>again.err || fail "--print-settings again $command: exit $?"
  cmp -s printed.ini again.ini || fail "--print-settings $command: printed twice differs"
  [ ! -s printed.err ] || fail "--print-settings $command: $(cat printed.err)"
  grep -qx 'threshold = 300' printed.ini || fail "--print-settings $command: not the file's"
  grep -qx 'block_size = 4096' printed.ini || fail "--print-settings $command: not the option's"
done
grep -qx 'size_limit_kb = 5000' printed.ini || fail "--print-settings: the size limit moved"
grep -qx 'rate = 48000' printed.ini || fail "--print-settings: the station's rate"
# The window's, with no display: every key, the file's over the starting values.
env -u DISPLAY "$bearingscope" --settings site.ini --print-settings >window.ini
env -u DISPLAY "$bearingscope" --settings window.ini --print-settings >again.ini
cmp -s window.ini again.ini || fail "--print-settings: the window's printed twice differs"
for line in 'gains_db = -6, 3' 'threshold = 300' 'size_limit_kb = 5000' 'speed_of_sound = 330'; do
  grep -qx "$line" window.ini || fail "--print-settings: the window's $line"
done
if grep -q '^\[bands\]' printed.ini; then fail "--print-settings: the station has no bands"; fi

# 8: lists of files: with Windows line ends, named in Latin-1, empty names, a folder, an
# endless device.
printf 'good.wav\r\n\r\n%s.wav\r\n' "$latin1" >"list_$latin1.txt"
"$bearingscope" --files-from "list_$latin1.txt" --list-files >listed.txt 2>listed.err ||
  fail "CRLF list named in Latin-1: exit $?, $(cat listed.err)"
[ "$(cat listed.txt)" = "$(printf 'good.wav\n%s.wav' "$latin1")" ] ||
  fail "CRLF list named in Latin-1: $(cat -v listed.txt)"
[ "$(echo good.wav | "$bearingscope" --files-from /dev/stdin --list-files)" = good.wav ] ||
  fail "a list from a pipe"
expect_exit 2 "--files-from needs a file name" --files-from ""
expect_exit 3 "cannot read the list .: it is a folder" --files-from .
expect_exit 3 "cannot read the list /dev/zero: it is larger than 64 MB" --files-from /dev/zero
printf 'good.wav\0.txt\n' >zero.txt
expect_exit 3 "line 1 holds a zero byte" --files-from zero.txt

# 9: the window and the station are programs of their own, which this one becomes: it loads
# neither Qt nor PortAudio, checks their options itself, says once what a settings file
# warns of, and says so plainly when the program it hands to cannot start.
linked=$(readelf -d "$bearingscope" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
if grep -E 'Qt|portaudio|asound|QCustomPlot' <<<"$linked"; then
  fail "the command line's program links $(tr '\n' ' ' <<<"$linked")"
fi
for command in "--headless --simulate 0 --seconds 0.2" "--analyze good.wav --plot warned.svg"; do
  # shellcheck disable=SC2086
  "$bearingscope" $command --settings partly.ini >/dev/null 2>warned.err ||
    fail "$command with warnings: exit $?, $(cat warned.err)"
  [ "$(grep -c 'Not all of partly.ini' warned.err)" -eq 1 ] ||
    fail "$command: the settings' warnings said other than once: $(cat warned.err)"
done
mkdir alone
cp "$bearingscope" alone/
alone=$bearingscope
bearingscope=$PWD/alone/bearingscope
while read -r program arguments; do
  # shellcheck disable=SC2086
  expect_exit 1 "bearingscope: cannot start the $program's program $PWD/alone/" $arguments
  grep -qF "bearingscope-$program: No such file or directory" err.txt ||
    fail "$arguments without the $program's program: $(cat err.txt)"
done <<'CASES'
station --headless --simulate 0 --seconds 0.2
station --headless --simulate 0 --seconds 0.2 --output alone.csv
station --list-devices
window --simulate 30
window --analyze good.wav --plot alone.svg
CASES
expect_exit 2 "--rate must be" --headless --rate 0
"$bearingscope" --headless --simulate 0 --print-settings >alone.ini 2>alone.err ||
  fail "--headless --print-settings without the station's program: $(cat alone.err)"
grep -qx 'rate = 44100' alone.ini || fail "--headless --print-settings alone: $(cat alone.ini)"
expect_exit 1 "the station's program" --headless --simulate 0 --seconds 0.2 --settings partly.ini
[ "$(head -1 err.txt)" = "bearingscope: warning: Not all of partly.ini could be applied; the rest was." ] ||
  fail "the settings' warnings before the station's program fails to start: $(cat err.txt)"
bearingscope=$alone

finish command_line
