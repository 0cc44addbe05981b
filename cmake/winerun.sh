#!/usr/bin/env bash
# winerun.sh WINE PROGRAM [ARGUMENTS...]: how ctest and the build run a Windows program under Wine.
# When many Wine processes start at once, Wine now and then ends one within milliseconds before
# the program ran: it failed and printed nothing. Such a run is started again, three tries in
# all. A run that printed anything stands as it is, and so does one that hangs.
set -o pipefail
wine=$1
shift
# Standard output goes on at once (a hung test shows how far it came); standard error, where
# the programs print little, follows when the program ended.
seen=$(mktemp "${TMPDIR:-/tmp}/winerun-XXXXXX")
errors=$(mktemp "${TMPDIR:-/tmp}/winerun-XXXXXX")
trap 'rm -f "$seen" "$errors"' EXIT
for try in 1 2 3; do
    "$wine" "$@" 2>"$errors" | tee "$seen"
    rc=$?
    cat "$errors" >&2
    if [ "$rc" -eq 0 ] || [ -s "$seen" ] || [ -s "$errors" ] || [ "$try" -eq 3 ]; then
        break
    fi
    echo "winerun: $(basename "$1") ended with exit code $rc before it printed anything; starting it again" >&2
done
exit "$rc"
