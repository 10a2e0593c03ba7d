#!/bin/sh
# regen_golden.sh TOOL SAMPLE_DIR OUT
# Writes the tool's listing of the sample to OUT, the golden file of the
# CLI tests. For a change to the listing that is meant: the file's diff is
# then the change to review. OUT is replaced only by a whole listing.
set -eu
tool=$1
dir=$2
out=$3
(cd "$dir" && "$tool" tovak.gba) > "$out.new" || { rm -f "$out.new"; exit 1; }
mv "$out.new" "$out"
