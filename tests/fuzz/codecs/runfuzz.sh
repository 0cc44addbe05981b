#!/usr/bin/env bash
# Builds the codec fuzz targets with clang (libFuzzer, ASan, UBSan) in a build folder of their
# own, or runs one of them for a bounded time on seeds made by seeds.py.
#   runfuzz.sh build SOURCE_DIR BUILD_DIR
#   runfuzz.sh run BUILD_DIR TARGET SECONDS
# Exits 77 (test skipped) when clang or libFuzzer is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
skip=77

have_libfuzzer() {
    command -v clang++ >/dev/null || return 1
    local probe
    probe=$(mktemp -d)
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
    local rc=0
    clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null || rc=1
    rm -rf "$probe"
    return $rc
}

case "$1" in
build)
    src=$2 bin=$3/fuzz-codecs
    have_libfuzzer || { echo "clang with libFuzzer not found: fuzzing skipped"; exit $skip; }
    cmake -S "$src" -B "$bin" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_ASAN=ON -DVELT_BENCH=OFF -DVELT_WINDOW=OFF \
        -DVELT_CODECS_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >"$bin.configure.log" 2>&1 ||
        { cat "$bin.configure.log"; exit 1; }
    cmake --build "$bin" --target codecs_fuzz_inflate codecs_fuzz_pngload -j2
    rm -rf "$bin/corpus"
    /usr/bin/python3 "$here/seeds.py" "$bin/corpus"
    ;;
run)
    bin=$2/fuzz-codecs target=$3 seconds=$4
    [ -x "$bin/tests/fuzz/codecs/codecs_fuzz_$target" ] || { echo "fuzz target not built: skipped"; exit $skip; }
    mkdir -p "$bin/corpus/$target" "$bin/artifacts/$target"
    cd "$bin/artifacts/$target"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$bin/tests/fuzz/codecs/codecs_fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=10 -print_final_stats=1 "$bin/corpus/$target"
    ;;
*)
    echo "usage: runfuzz.sh build SOURCE_DIR BUILD_DIR | run BUILD_DIR TARGET SECONDS" >&2
    exit 2
    ;;
esac
