#!/bin/sh
# wine_prefix.sh create|remove WINE WINESERVER
# Makes the Wine prefix $WINEPREFIX afresh for a test run, or removes it
# after one. A server left by an interrupted run goes first either way.
set -eu
step=$1
wine=$2
wineserver=$3
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
[ "$step" = remove ] && exit 0
mkdir -p "$WINEPREFIX"
# wineboot -i fills the prefix; on a 64-bit-only Wine it says it misses the
# 32-bit rundll32, which 64-bit programs never use.
"$wine" wineboot -i < /dev/null
