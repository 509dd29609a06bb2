# One test executable = one ctest test.
#
#   tarvelin_add_gtest(NAME name SOURCES a.cpp ... [LIBS lib ...]
#                      [LABELS label ...] [RESOURCE_LOCK lock ...] [TIMEOUT seconds]
#                      [ENVIRONMENT VAR=value ...] [PARTS part filter ...])
#
# PARTS makes one ctest test of each part of the program's cases instead (name_<part>_test for a
# name_test, its cases chosen by a GoogleTest filter), which ctest can run side by side: for
# programs whose cases wait on real time, each with a sound server or peers of its own. TIMEOUT is
# then each part's.
#
# Label "threads" marks tests whose code runs threads without Qt or GLib: the thread-sanitizer
# build runs exactly those. Tests that use a fixed port or address take a RESOURCE_LOCK named
# after it (for example "uilink_port_4827", "ts2_port_8767").
set(TARVELIN_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/tsan.supp")

find_package(GTest QUIET)

# In an optimised tree the tests' own code (test programs, test-only libraries and the header they
# share) is compiled at -Og, which optimises little: it is not what a pilot installs, and optimising it
# (GoogleTest's, asio's and Qt's templates instantiated in every test unit) was most of the tree's
# compile time. The product's libraries, plugins and programs the tests link keep the tree's own
# level and flags, so the suite tests the binaries a pilot installs; the test peers keep it too
# (benchmarks link them and the run command plays its demo network with them), and so do the
# benchmarks. tests/CMakeLists.txt applies it to its folders, the peers' excepted.
set(TARVELIN_TEST_CODE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo>:-Og>)

# The system's Python starts at once; a version manager's shim can take seconds on a loaded machine.
find_program(TARVELIN_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TARVELIN_SYSTEM_PYTHON3)
  find_program(TARVELIN_SYSTEM_PYTHON3 python3 REQUIRED)
endif()
# Test programs run under a watchdog: at the end of their time it prints the stacks of all their
# threads (gdb) and aborts them; ctest's own time-out, which would kill them silently, comes
# TARVELIN_WATCHDOG_GRACE seconds later.
set(TARVELIN_TEST_WATCHDOG ${PROJECT_SOURCE_DIR}/tests/suite/watchdog.py)
set(TARVELIN_WATCHDOG_GRACE 30)  # keep equal to GRACE_SECONDS in watchdog.py

# The tests that run longest on two cores, longest first. ctest starts them first, in this order (it
# knows no timings on a fresh tree), so that a run does not end waiting for one long test that
# happened to start last.
# The voice drills' parts mostly wait on the sound server's clock, side by side.
set(TARVELIN_LONG_TESTS audio_what_a_pilot_hears_block_test audio_capture_sources_changed_test
  audio_what_a_pilot_hears_monitor_test yarvik_demo_session_test yarvik_real_program_test audio_voice_manager_test
  audio_capture_sources_moved_test audio_capture_sources_first_hold_test audio_capture_sources_others_test
  audio_capture_sources_after_a_rest_test audio_device_recovery_test yarvik_views_test yarvik_views2_test
  yarvik_autounicom_window_test xpl_plugin_traffic_test core_simulator_data_test)

# Settings every test shares. Each belongs to the suite fixture, whose clean-up test
# (tests/suite) runs once the others have ended and fails when one of them left a process running.
# Every process a test starts inherits TARVELIN_SUITE_TREE: the clean-up ends only processes that
# carry it, never the tree's programs started by hand beside the suite.
function(tarvelin_set_common_test_properties name timeout environment)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${timeout}
    ENVIRONMENT "${environment};TARVELIN_SUITE_TREE=${PROJECT_BINARY_DIR}"
    FIXTURES_REQUIRED tarvelin_suite)
  list(FIND TARVELIN_LONG_TESTS ${name} rank)
  if(rank GREATER_EQUAL 0)
    math(EXPR cost "1000 - 10 * ${rank}")
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
endfunction()

function(tarvelin_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENVIRONMENT;PARTS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  tarvelin_reuse_test_headers(${T_NAME})
  set(tests ${T_NAME})
  set(filters "")
  if(T_PARTS)
    set(tests "")
    string(REGEX REPLACE "_test$" "" stem ${T_NAME})
    while(T_PARTS)
      list(POP_FRONT T_PARTS part filter)
      list(APPEND tests ${stem}_${part}_test)
      list(APPEND filters --gtest_filter=${filter})
    endwhile()
  endif()
  math(EXPR ctest_timeout "${T_TIMEOUT} + ${TARVELIN_WATCHDOG_GRACE}")
  foreach(test IN LISTS tests)
    set(filter "")
    if(filters)
      list(POP_FRONT filters filter)
    endif()
    add_test(NAME ${test}
      COMMAND ${TARVELIN_SYSTEM_PYTHON3} ${TARVELIN_TEST_WATCHDOG} ${T_TIMEOUT} $<TARGET_FILE:${T_NAME}> ${filter})
    tarvelin_set_common_test_properties(${test} ${ctest_timeout} "${TARVELIN_SANITIZER_ENV};${T_ENVIRONMENT}")
    if(T_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_RESOURCE_LOCK)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
  endforeach()
endfunction()

# A test that runs a script or program rather than a GoogleTest binary.
#   tarvelin_add_script_test(NAME name COMMAND cmd args... [LABELS ...] [RESOURCE_LOCK ...] [TIMEOUT s] [ENVIRONMENT ...])
function(tarvelin_add_script_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  tarvelin_set_common_test_properties(${T_NAME} ${T_TIMEOUT} "${TARVELIN_SANITIZER_ENV};${T_ENVIRONMENT}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()
