#!/usr/bin/env bash
# The manual page documents every option the program accepts and renders without a warning;
# the desktop entry validates and the icon renders.
set -euo pipefail

bearingscope=${1:?usage: docs_test.sh path/to/bearingscope path/to/bearingscope.1 packaging-dir}
manpage=${2:?}
packaging=${3:?}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

MANWIDTH=80 man --warnings -l "$manpage" >"$work/man.txt" 2>"$work/man.err" || fail "man -l failed"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
for section in NAME SYNOPSIS DESCRIPTION "THE WINDOW" OPTIONS "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^$section\$" "$work/man.txt" || fail "the manual page has no $section section"
done

# Each long option of --help, as the option column lists it, has an entry in the manual page.
"$bearingscope" --help >"$work/help.txt"
options=$(sed -nE 's/^ +(-[a-zA-Z], )?(--[a-z][a-z-]*).*/\2/p' "$work/help.txt")
[ -n "$options" ] || fail "no options found in --help: $(cat "$work/help.txt")"
for option in $options; do
  grep -Eq "^ +(-[a-zA-Z], )?$option( |\$)" "$work/man.txt" ||
    fail "the manual page has no entry for $option"
done

complaints=$(desktop-file-validate "$packaging/bearingscope.desktop" 2>&1) || true
[ -z "$complaints" ] || fail "desktop-file-validate: $complaints"

# The icon renders at the sizes a desktop asks for, and is not blank.
for size in 16 48 256; do
  if ! rsvg-convert -w "$size" -h "$size" "$packaging/bearingscope.svg" -o "$work/icon.png"; then
    fail "the icon does not render at $size px"
    continue
  fi
  colours=$(identify -format '%k' "$work/icon.png")
  [ "$colours" -gt 4 ] || fail "the icon at $size px has $colours colours"
done

exit $((failures > 0))
