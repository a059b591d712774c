# caddis_add_test(NAME name SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...] [ENV ...])
# One GoogleTest executable registered as one ctest test, run headless and bounded in time.
# Labels: unit (the default: in one process, on temporary folders), integration (starts the
# real programs: pdcsim, linesim), slow (minutes of line time). `ctest -L unit` runs the quick
# ones, `ctest -LE slow` all but the slowest.
find_package(GTest REQUIRED)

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
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;${T_ENV}")
endfunction()
