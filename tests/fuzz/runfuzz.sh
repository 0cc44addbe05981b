#!/usr/bin/env bash
# Builds the fuzz targets of every suite (tests/fuzz/SUITE) with clang (libFuzzer, ASan, UBSan)
# in one build folder of their own, or runs one of them for a bounded time on its seeds: the
# files of tests/fuzz/SUITE/corpus/TARGET and what tests/fuzz/SUITE/seeds.py writes.
#   runfuzz.sh build SOURCE_DIR BUILD_DIR
#   runfuzz.sh run BUILD_DIR SUITE TARGET SECONDS
# Each suite's CMakeLists.txt builds SUITE_fuzz_TARGET when VELT_FUZZ is on.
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
    src=$2 bin=$(cd "$3" && pwd)/fuzz
    have_libfuzzer || { echo "clang with libFuzzer not found: fuzzing skipped"; exit $skip; }
    cmake -S "$src" -B "$bin" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_ASAN=ON -DVELT_BENCH=OFF -DVELT_WINDOW=OFF \
        -DVELT_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >"$bin.configure.log" 2>&1 ||
        { cat "$bin.configure.log"; exit 1; }
    cmake --build "$bin" --target velt_fuzz_targets -j "$(nproc)"
    rm -rf "$bin/corpus"
    for dir in "$here"/*/; do
        suite=$(basename "$dir")
        [ -f "$dir/CMakeLists.txt" ] || continue
        mkdir -p "$bin/corpus/$suite"
        if [ -f "$dir/seeds.py" ]; then /usr/bin/python3 "$dir/seeds.py" "$bin/corpus/$suite"; fi
        if [ -d "$dir/corpus" ]; then cp -r "$dir/corpus/." "$bin/corpus/$suite/"; fi
    done
    ;;
run)
    suite=$3 target=$4 seconds=$5 bin=$(cd "$2" && pwd)/fuzz
    exe="$bin/tests/fuzz/$suite/${suite}_fuzz_$target"
    [ -x "$exe" ] || { echo "fuzz target not built: skipped"; exit $skip; }
    mkdir -p "$bin/corpus/$suite/$target" "$bin/artifacts/$suite/$target"
    cd "$bin/artifacts/$suite/$target"
    # libFuzzer fails with 77 by default, the skip code of the tests: a finding must fail.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -error_exitcode=1 -print_final_stats=1 "$bin/corpus/$suite/$target"
    ;;
*)
    echo "usage: runfuzz.sh build SOURCE_DIR BUILD_DIR | run BUILD_DIR SUITE TARGET SECONDS" >&2
    exit 2
    ;;
esac
