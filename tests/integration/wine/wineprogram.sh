#!/bin/bash
# veltconnect.exe under Wine for the Linux browser tests: VELT_WINE runs VELT_WINDOWS_PROGRAM,
# and a Linux folder given with --datadir reaches it through Wine's drive Z:.
args=()
while [ $# -gt 0 ]; do
    if [ "$1" = --datadir ] && [ $# -gt 1 ]; then
        args+=(--datadir "Z:$2")
        shift 2
        continue
    fi
    args+=("$1")
    shift
done
exec "$VELT_WINE" "$VELT_WINDOWS_PROGRAM" "${args[@]}"
