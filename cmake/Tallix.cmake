# Build helpers shared by every folder. How they keep CI fast (unity sources,
# precompiled headers, ccache) is told in docs/ci.md.

set(TALLIX_WARNINGS -Wall -Wextra)

if(TALLIX_SANITIZE)
  # -O1 comes after the build type's level and wins: the sanitizers keep every
  # check, and the instrumented code compiles faster than at -O3.
  add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Test sources compile at a lower level than the library they test: what a
# test checks is computed by the library, compiled as the product is, and the
# tests' own arithmetic is IEEE double at every level (no -ffast-math, and no
# fused multiply-add on the baseline instruction set). -O1 keeps the warnings
# that need the optimiser's flow analysis; the sanitizer build, which checks
# every access whatever the level, takes -O0. They take about a third off
# the compiler seconds of a test source, two fifths under the sanitizers
# (docs/ci.md).
if(TALLIX_SANITIZE)
  set(TALLIX_TEST_OPTIONS -O0)
else()
  set(TALLIX_TEST_OPTIONS -O1)
endif()

# ccache when it is installed (never required); -DTALLIX_CCACHE=OFF turns it
# off. With precompiled headers ccache caches only when told to overlook
# __DATE__ and __TIME__, so the library that stamps the build with them
# (src/platform) is compiled without it.
find_program(TALLIX_CCACHE ccache)
if(TALLIX_CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${TALLIX_CCACHE})
endif()

# Precompiled headers: the standard headers most sources include, and
# GoogleTest for the test suites. Each set is compiled once, by a target of its
# own, and every library, test suite and benchmark reuses it. A source
# compiled with options of its own (-ffp-contract=off ...) keeps their meaning:
# the compiler generates code with the options of the file being compiled.
set(TALLIX_PCH_HEADERS <algorithm> <array> <cmath> <cstdint> <functional> <limits> <memory> <optional> <span>
    <string> <string_view> <vector>)
set(TALLIX_TEST_PCH_HEADERS ${TALLIX_PCH_HEADERS} <gtest/gtest.h>)

# tallix_add_pch(<target> HEADERS ... LIBS ... [OPTIONS ...])
# Creates <target>, whose only job is to compile the headers once, with the
# compile options the targets that reuse them get from LIBS and OPTIONS.
function(tallix_add_pch target)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled headers of ${target}.\n")
  add_library(${target} OBJECT ${source})
  target_compile_options(${target} PRIVATE ${TALLIX_WARNINGS} ${ARG_OPTIONS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
endfunction()

# tallix_build_settings(<target> <folder> <pch target>)
# What every library, test suite and benchmark of a folder shares: the
# warnings, the reused precompiled headers, and unity sources when the folder
# is named in TALLIX_UNITY_FOLDERS (CMakeLists.txt).
function(tallix_build_settings target folder pch)
  target_compile_options(${target} PRIVATE ${TALLIX_WARNINGS})
  if(TALLIX_PCH)
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
  if(TALLIX_UNITY AND folder IN_LIST TALLIX_UNITY_FOLDERS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TALLIX_UNITY_BATCH_SIZE})
  endif()
endfunction()

# tallix_add_library(<folder> SOURCES ... [DEPS ...])
# Creates the library target tallix_<folder> with src/ as its include root,
# and lists it in the global property TALLIX_LIBRARIES.
function(tallix_add_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tallix_${folder} STATIC ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY TALLIX_LIBRARIES tallix_${folder})
  target_include_directories(tallix_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tallix_${folder} PUBLIC ${ARG_DEPS})
  tallix_build_settings(tallix_${folder} ${folder} tallix_pch)
endfunction()

# tallix_add_test_suite(<folder> SOURCES ... [DEPS ...])
# One test executable per folder; it runs in a working directory of its own so
# that files written by one suite never meet another's.
function(tallix_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target test_${folder})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tallix_test_support GTest::gtest)
  tallix_build_settings(${target} ${folder} tallix_test_pch)
  target_compile_options(${target} PRIVATE ${TALLIX_TEST_OPTIONS})
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/work)
  file(MAKE_DIRECTORY ${workdir})
  add_test(NAME ${folder} COMMAND ${target} WORKING_DIRECTORY ${workdir})
  set_tests_properties(${folder} PROPERTIES
    ENVIRONMENT "TALLIX_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;OMP_NUM_THREADS=2")
endfunction()
