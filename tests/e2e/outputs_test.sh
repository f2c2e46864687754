#!/usr/bin/env bash
# End to end: what the command line writes, tried as a user of another locale, another user of
# a shared folder and a full disk would try it. Numbers keep their point in a decimal-comma
# locale; a link planted at an output is replaced, never written through; a full disk or a
# closed standard output is named in plain words with exit 1, the previous file intact; the
# station's files stay within --limit-kb and none is kept empty.
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/common.sh"

bearingscope=$(realpath "${1:?usage: outputs_test.sh path/to/bearingscope}")
work=$(mktemp -d)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY

stereo_noise right10.wav 44100 6 10

# small_disk DIR: a 64 kB tmpfs on DIR, or false when it cannot be mounted (not root).
small_disk() {
  mkdir -p "$1"
  mount -t tmpfs -o size=64k tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$work/$1")
}
fill() { head -c 1M /dev/zero >"$1/filler" 2>/dev/null || true; }
can_mount=1
if ! small_disk probe; then
  can_mount=0
  echo "SKIP: the full-disk cases need root to mount a small tmpfs" >&2
fi

# 1: a decimal-comma locale, made here with localedef: every number keeps its point.
mkdir -p loc
localedef -i de_DE -f UTF-8 "$work/loc/de_DE.UTF-8" >/dev/null 2>&1 || true
if [ -e "$work/loc/de_DE.UTF-8/LC_NUMERIC" ]; then
  comma() { LOCPATH=$work/loc LC_ALL=de_DE.UTF-8 "$@"; }
  [ "$(comma /usr/bin/printf '%.1f' 1.5)" = "1,5" ] || fail "the locale made gives no decimal comma"
  "$bearingscope" --analyze right10.wav >c.csv 2>c.err
  comma "$bearingscope" --analyze right10.wav >de.csv 2>de.err || fail "--analyze in de_DE: exit $?"
  cmp -s c.csv de.csv || fail "--analyze rows differ in de_DE: $(sed -n 2p de.csv)"
  grep -q "in 6.000 s of sound at 44100 samples/s; analyzed in [0-9]*\.[0-9]* s" de.err ||
    fail "--analyze summary in de_DE: $(cat de.err)"
  sox right10.wav quad.wav remix 1 2 2 1
  square_array square.ini
  "$bearingscope" --analyze quad.wav --array square.ini >array-c.csv 2>/dev/null
  comma "$bearingscope" --analyze quad.wav --array square.ini >array-de.csv 2>array-de.err ||
    fail "--analyze --array in de_DE: exit $?"
  cmp -s array-c.csv array-de.csv || fail "--array rows differ in de_DE: $(sed -n 2p array-de.csv)"
  grep -q "in 6\.000 s of sound at 44100 samples/s; analyzed in [0-9]*\.[0-9]* s$" array-de.err ||
    fail "--analyze --array summary in de_DE: $(cat array-de.err)"
  comma "$bearingscope" --headless --simulate 20 --seconds 2 --block-size 4096 >st.csv 2>st.err ||
    fail "--headless in de_DE: exit $?"
  awk -F, 'NR > 1 && (NF != 8 || $1 !~ /^[0-9]+\.[0-9]+$/ || $2 !~ /^-?[0-9]+\.[0-9]+$/ ||
    $3 !~ /^[0-9]+\.[0-9]$/ || $5 !~ /^-?[0-9]+\.[0-9][0-9]$/ || $6 !~ /^([0-9]+\.[0-9]+)?$/ ||
    $7 !~ /^([0-9]+\.[0-9]+)?$/ || $8 !~ /^[0-9-]+T[0-9:]+\.[0-9][0-9][0-9]Z$/) { bad++ }
    END { exit bad > 0 || NR < 10 }' st.csv || fail "--headless rows in de_DE: $(sed -n 2p st.csv)"
  grep -q "stopped after 2\.0[0-9]* s of sound" st.err || fail "--headless summary in de_DE: $(tail -1 st.err)"
  printf '[transducers]\nseparation = 1.5\nspeed_of_sound = 343.5\n' >de.ini
  comma "$bearingscope" --analyze right10.wav --settings de.ini --print-settings >de-printed.ini ||
    fail "--print-settings in de_DE: exit $?"
  grep -qx 'separation = 1.5' de-printed.ini && grep -qx 'speed_of_sound = 343.5' de-printed.ini ||
    fail "--print-settings in de_DE: $(grep -E 'separation|speed' de-printed.ini)"
  comma "$bearingscope" --analyze right10.wav --settings de.ini --plot de.svg >/dev/null 2>&1 ||
    fail "--settings and --plot in de_DE: exit $?"
  grep -q 'separation 1.5 m, speed of sound 343.5 m/s' de.svg || fail "--plot title in de_DE"
  if grep -q '[0-9],[0-9]' <(grep -o '<path[^>]*d="[^"]*"' de.svg | head -50); then
    fail "--plot drawing in de_DE has decimal commas"
  fi
else
  echo "SKIP: localedef cannot make de_DE.UTF-8, so the locale cases do not run" >&2
fi

# 2: a link planted at the picture's name, in every placement, is replaced, never followed.
# plant KIND NAME: the link at NAME; its far end is victim/KIND.
plant() {
  local kind=$1 name=$2
  mkdir -p victim
  rm -f "victim/$kind"
  case $kind in
  dangling) ln -sfn "$work/victim/absent-$name" "$name" ;;
  other) printf 'precious\n' >"victim/$kind" && chown nobody "victim/$kind" 2>/dev/null
    ln -sfn "$work/victim/$kind" "$name" ;;
  *) printf 'precious\n' >"victim/$kind" && ln -sfn "$work/victim/$kind" "$name" ;;
  esac
}
# untouched KIND NAME: the far end is as it was, and NAME is a file of its own.
untouched() {
  local kind=$1 name=$2
  if [ "$kind" = dangling ]; then
    [ ! -e "victim/absent-$name" ] || fail "$name: written through the dangling link"
  else
    printf 'precious\n' | cmp -s - "victim/$kind" || fail "$name: written through the link ($kind)"
  fi
  [ -f "$name" ] && [ ! -L "$name" ] && [ -s "$name" ] || fail "$name: not a picture of its own"
}
for picture in h.png h.svg; do
  for kind in target dangling other; do
    plant "$kind" "$picture"
    "$bearingscope" --analyze right10.wav --plot "$picture" >/dev/null 2>plot.err ||
      fail "--plot $picture over a link ($kind): exit $?: $(cat plot.err)"
    untouched "$kind" "$picture"
    rm -f "$picture"
  done
done

# 3: a full disk: the picture says so in plain words with exit 1, the previous one stays, and
# nothing is left beside it; so do the station's recordings.
if [ "$can_mount" -eq 1 ]; then
  for picture in h.png h.svg; do
    small_disk "full-$picture"
    printf 'previous picture\n' >"full-$picture/$picture"
    fill "full-$picture"
    status=0
    "$bearingscope" --analyze right10.wav --plot "full-$picture/$picture" >/dev/null 2>full.err || status=$?
    [ "$status" -eq 1 ] || fail "--plot $picture on a full disk: exit $status"
    grep -qx "bearingscope: cannot write the picture full-$picture/$picture: No space left on device" full.err ||
      fail "--plot $picture on a full disk: $(cat full.err)"
    [ "$(cat "full-$picture/$picture")" = "previous picture" ] || fail "$picture: the previous picture is lost"
    [ "$(ls -A "full-$picture" | tr '\n' ' ')" = "filler $picture " ] ||
      fail "$picture: left beside it: $(ls -A "full-$picture")"
  done
  small_disk full-rec
  status=0
  "$bearingscope" --headless --simulate 30 --seconds 5 --record full-rec >/dev/null 2>rec.err || status=$?
  [ "$status" -eq 1 ] || fail "--record on a full disk: exit $status"
  grep -q "Cannot write the wave file .*: No space left on device" rec.err ||
    fail "--record on a full disk: $(cat rec.err)"
  for f in full-rec/*.wav; do
    soxi "$f" >/dev/null 2>&1 || fail "$f: not a valid wave file after the disk filled"
  done
fi

# 4: a closed standard output is named, with exit 1, whatever writes to it.
for command in "--analyze right10.wav" "--headless --simulate 30 --seconds 1" \
  "--analyze right10.wav --list-files" "--analyze right10.wav --print-settings" \
  "--analyze right10.wav --plot closed.svg"; do
  status=0
  # shellcheck disable=SC2086
  "$bearingscope" $command >&- 2>closed.err || status=$?
  [ "$status" -eq 1 ] || fail "$command >&-: exit $status"
  grep -q ": standard output is closed$" closed.err || fail "$command >&-: $(cat closed.err)"
done

# 5: the station's files: none past --limit-kb, none kept without sound, and together they
# hold every frame taken (5 s of the simulated source).
"$bearingscope" --headless --simulate 30 --seconds 5 --record rec --limit-kb 200 >/dev/null 2>rec.err ||
  fail "--limit-kb 200: exit $?"
total=0
for f in rec/*.wav; do
  bytes=$(($(soxi -s "$f") * 4))
  [ "$bytes" -le 200000 ] || fail "$f holds $bytes bytes of sound, past 200 kB"
  [ "$bytes" -gt 0 ] || fail "$f holds no sound"
  total=$((total + bytes))
done
# 5 s are taken in whole buffers of 1024 frames.
[ $((total % 4096)) -eq 0 ] && [ "$total" -ge $((5 * 44100 * 4)) ] &&
  [ "$total" -lt $(((5 * 44100 + 1024) * 4)) ] || fail "the files hold $total bytes, not 5 s"
files=$(ls rec/*.wav | wc -l)
grep -q " $files files, " rec.err || fail "the summary counts other files than the $files kept: $(tail -1 rec.err)"

# 6: folders named by bytes that are not UTF-8, or hold blanks or a line break, take the
# recordings under exactly those bytes.
for folder in $'caf\xe9' 'two words' $'line\nbreak' '$(touch PWNED)'; do
  "$bearingscope" --headless --simulate 30 --seconds 1 --record "$folder" >/dev/null 2>bytes.err ||
    fail "--record into $(printf %q "$folder"): exit $?"
  set -- "$folder"/*.wav
  [ -f "$1" ] && soxi "$1" >/dev/null 2>&1 || fail "no recording in $(printf %q "$folder"): $(cat bytes.err)"
done
[ ! -e PWNED ] || fail "a folder's name ran as a command"
# The picture, too, is written under the bytes given, never a name made from them.
for picture in $'caf\xe9.png' $'caf\xe9.svg'; do
  "$bearingscope" --analyze right10.wav --plot "$picture" >/dev/null 2>bytes.err ||
    fail "--plot $(printf %q "$picture"): exit $?: $(cat bytes.err)"
  [ -s "$picture" ] || fail "--plot $(printf %q "$picture") wrote elsewhere: $(ls | tr '\n' ' ')"
done

finish outputs
