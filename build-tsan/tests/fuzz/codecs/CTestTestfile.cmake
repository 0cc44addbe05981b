# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/fuzz/codecs
# Build directory: /work/wt/devicedata/build-tsan/tests/fuzz/codecs
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[codecs_fuzz_build]=] "/work/wt/devicedata/tests/fuzz/codecs/runfuzz.sh" "build" "/work/wt/devicedata" "/work/wt/devicedata/build-tsan/tests/fuzz/codecs")
set_tests_properties([=[codecs_fuzz_build]=] PROPERTIES  FIXTURES_SETUP "codecs_fuzz" LABELS "fuzz" SKIP_RETURN_CODE "77" TIMEOUT "900" _BACKTRACE_TRIPLES "/work/wt/devicedata/tests/fuzz/codecs/CMakeLists.txt;16;add_test;/work/wt/devicedata/tests/fuzz/codecs/CMakeLists.txt;0;")
add_test([=[codecs_fuzz_inflate]=] "/work/wt/devicedata/tests/fuzz/codecs/runfuzz.sh" "run" "/work/wt/devicedata/build-tsan/tests/fuzz/codecs" "inflate" "25")
set_tests_properties([=[codecs_fuzz_inflate]=] PROPERTIES  FIXTURES_REQUIRED "codecs_fuzz" LABELS "fuzz" SKIP_RETURN_CODE "77" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt/devicedata/tests/fuzz/codecs/CMakeLists.txt;20;add_test;/work/wt/devicedata/tests/fuzz/codecs/CMakeLists.txt;0;")
add_test([=[codecs_fuzz_pngload]=] "/work/wt/devicedata/tests/fuzz/codecs/runfuzz.sh" "run" "/work/wt/devicedata/build-tsan/tests/fuzz/codecs" "pngload" "25")
set_tests_properties([=[codecs_fuzz_pngload]=] PROPERTIES  FIXTURES_REQUIRED "codecs_fuzz" LABELS "fuzz" SKIP_RETURN_CODE "77" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt/devicedata/tests/fuzz/codecs/CMakeLists.txt;20;add_test;/work/wt/devicedata/tests/fuzz/codecs/CMakeLists.txt;0;")
