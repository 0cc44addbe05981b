#!/usr/bin/env bash
# Builds the fuzz targets of every suite (tests/fuzz/SUITE) with clang (libFuzzer, ASan, UBSan),
# or runs one of them for a bounded time on its seeds: the files of tests/fuzz/SUITE/corpus/TARGET
# and what tests/fuzz/SUITE/seeds.py writes.
#   runfuzz.sh build SOURCE_DIR BUILD_DIR
#   runfuzz.sh run BUILD_DIR SUITE TARGET SECONDS
# Each suite's CMakeLists.txt builds SUITE_fuzz_TARGET when VELT_FUZZ is on.
# The codec suite has a folder of its own (BUILD_DIR/fuzz-codecs) with every library instrumented.
# The other suites share BUILD_DIR/fuzz, where the codecs are left out of the coverage feedback
# (uninstrumented.txt): a page that draws a picture would otherwise spend each run in the PNG
# and deflate encoders' instrumented compares, which their own suite explores.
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

# configure_and_build SOURCE_DIR FOLDER EXTRA_FLAGS TARGET...
configure_and_build() {
    local src=$1 bin=$2 extra=$3
    shift 3
    cmake -S "$src" -B "$bin" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_ASAN=ON -DVELT_BENCH=OFF -DVELT_WINDOW=OFF \
        -DVELT_FUZZ=ON "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $extra" >"$bin.configure.log" 2>&1 ||
        { cat "$bin.configure.log"; exit 1; }
    cmake --build "$bin" --target "$@" -j "$(nproc)"
}

# folderof BUILD_DIR SUITE: the clang folder that holds the suite's targets.
folderof() {
    if [ "$2" = codecs ]; then echo "$1/fuzz-codecs"; else echo "$1/fuzz"; fi
}

case "$1" in
build)
    src=$2 out=$(cd "$3" && pwd)
    have_libfuzzer || { echo "clang with libFuzzer not found: fuzzing skipped"; exit $skip; }
    suites=()
    for dir in "$here"/*/; do
        [ -f "$dir/CMakeLists.txt" ] && suites+=("$(basename "$dir")")
    done
    shared=()
    for suite in "${suites[@]}"; do
        [ "$suite" = codecs ] || shared+=("velt_fuzz_$suite")
    done
    configure_and_build "$src" "$out/fuzz-codecs" "" velt_fuzz_codecs
    configure_and_build "$src" "$out/fuzz" "-fsanitize-coverage-ignorelist=$here/uninstrumented.txt" "${shared[@]}"
    for suite in "${suites[@]}"; do
        corpus="$(folderof "$out" "$suite")/corpus/$suite"
        rm -rf "$corpus"
        mkdir -p "$corpus"
        if [ -f "$here/$suite/seeds.py" ]; then /usr/bin/python3 "$here/$suite/seeds.py" "$corpus"; fi
        if [ -d "$here/$suite/corpus" ]; then cp -r "$here/$suite/corpus/." "$corpus/"; fi
    done
    ;;
run)
    suite=$3 target=$4 seconds=$5 bin=$(folderof "$(cd "$2" && pwd)" "$3")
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
