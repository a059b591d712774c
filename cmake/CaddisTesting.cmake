# caddis_add_test(NAME name SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...] [ENV ...])
# One GoogleTest executable registered as one ctest test, run headless and bounded in time.
# Labels: unit (the default: in one process, on temporary folders), integration (starts the
# real programs: pdcsim, linesim), slow (minutes: line time, or dozens of programs run one by
# one); the fuzzers and their seeds are fuzz. Every test carries one: ./test --quick runs unit and integration, and ./test fails a
# tree with a test that has none, which would drop out of that choice unseen.
find_package(GTest REQUIRED)

# What a test runs or reads (tests/support/build_paths.h), handed over in its environment: a path
# compiled into a test would make its compile differ from clone to clone, so that another
# clone's build (CI's) missed the compiler cache for every test.
function(caddis_test_paths out)
  set(paths "CADDIS_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "CADDIS_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(Python3_EXECUTABLE)
    list(APPEND paths "PYTHON3_PATH=${Python3_EXECUTABLE}")
  endif()
  foreach(pair pdcsim:PDCSIM_PATH linesim:LINESIM_PATH caddis-cli:CADDIS_CLI_PATH caddis:CADDIS_PATH
               make_icon:MAKE_ICON link_rt:LINK_RT_LIBRARY)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 name)
    if(TARGET ${target})
      list(APPEND paths "${name}=$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

function(caddis_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  caddis_test_paths(paths)
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;${paths};${T_ENV}")
endfunction()

# caddis_add_fuzzer(NAME name SOURCE file LIBS ... SEEDS dir INSTRUMENT lib...)
# A libFuzzer target (clang only) registered as a ctest test that runs it for a bounded time from
# the seeds in dir, which the fuzz_seeds test writes first with the protocol's own encoder.
# What it finds goes into the build tree only. The libraries it drives (INSTRUMENT) carry
# libFuzzer's coverage counters, so that their code, not only the target's, guides it.
set(CADDIS_FUZZ_SECONDS 20 CACHE STRING "How long each fuzzer runs in ctest")
function(caddis_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SOURCE;SEEDS" "LIBS;INSTRUMENT" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCE})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  # Counters only (no calls on comparisons), so that the other tests of the tree that link these
  # libraries hardly slow down; and only in the sanitizer tree, whose runtime the counters need.
  if(CADDIS_SANITIZE)
    foreach(lib ${F_INSTRUMENT})
      target_compile_options(${lib} PRIVATE -fsanitize-coverage=inline-8bit-counters,pc-table)
    endforeach()
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${F_NAME}
    COMMAND ${F_NAME} -max_total_time=${CADDIS_FUZZ_SECONDS} -timeout=5 -rss_limit_mb=1024
            -print_final_stats=1 ${corpus} ${F_SEEDS})
  # Alone: a fuzzer takes a whole core, and beside it the tests that time a line (a 300-file
  # batch under a 2 s silence) were seen to fall silent on a machine of two.
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 90 FIXTURES_REQUIRED fuzz_seeds RUN_SERIAL ON
    LABELS fuzz
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
