# Shared target helpers: warnings, sanitizers, tests and benchmarks.

function(korvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    ${KORVANE_PLATFORM_WARNING_FLAGS})
endfunction()

if(KORVANE_SANITIZE)
  # Line tables are all a sanitizer report needs. Under the sanitizers GCC 12 reports
  # uninitialised members inside libstdc++'s <regex> that are not; the Release build keeps
  # the warning.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    -g1 -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()

# korvane_library(name SOURCES ... DEPS ... [PRIVATE_DEPS ...])
function(korvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(KORVANE_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  korvane_warnings(${name})
endfunction()

# Suites labelled "sanitize" also run in the ASan/UBSan build (make test-sanitize).
if(NOT TARGET sanitized_tests)
  add_custom_target(sanitized_tests)
endif()

set(KORVANE_TEST_TIMEOUT 600 CACHE STRING "Seconds a test suite may run before CTest stops it")
set(KORVANE_GL_TEST_THREADS 3 CACHE STRING "Software GL rasteriser threads of each drawing suite")

# korvane_test(name SOURCES ... DEPS ... [LABELS ...] [LAUNCHER command...])
# One executable per suite; CTest runs it as one test, behind LAUNCHER when given.
function(korvane_test name)
  if(NOT KORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;LAUNCHER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  korvane_warnings(${name})
  add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}> --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.xml)
  set(env "KORVANE_ASSET_ROOT=${KORVANE_ASSET_DIR};KORVANE_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts;SDL_AUDIODRIVER=dummy")
  # A suite that hangs fails instead of holding the whole run.
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${KORVANE_TEST_TIMEOUT})
  if("gl" IN_LIST ARG_LABELS)
    # Software GL starts a rasteriser thread per core in every process: suites drawing side by
    # side at -j N would run N times that many. Each gets a few threads and counts as that many
    # processors against -j.
    list(APPEND env "LP_NUM_THREADS=${KORVANE_GL_TEST_THREADS}")
    set_tests_properties(${name} PROPERTIES PROCESSORS ${KORVANE_GL_TEST_THREADS})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if("sanitize" IN_LIST ARG_LABELS)
    add_dependencies(sanitized_tests ${name})
  endif()
endfunction()

# korvane_benchmark(name SOURCES ... DEPS ...): built, never run by CTest.
function(korvane_benchmark name)
  if(NOT KORVANE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  korvane_warnings(${name})
endfunction()
