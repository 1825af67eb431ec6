# Build helpers shared by every folder.

set(TALLIX_WARNINGS -Wall -Wextra)

if(TALLIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tallix_add_library(<folder> SOURCES ... [DEPS ...])
# Creates the library target tallix_<folder> with src/ as its include root.
function(tallix_add_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tallix_${folder} STATIC ${ARG_SOURCES})
  target_include_directories(tallix_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(tallix_${folder} PRIVATE ${TALLIX_WARNINGS})
  target_link_libraries(tallix_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# tallix_add_test_suite(<folder> SOURCES ... [DEPS ...])
# One test executable per folder; it runs in a working directory of its own so
# that files written by one suite never meet another's.
function(tallix_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target test_${folder})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${TALLIX_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tallix_test_support GTest::gtest GTest::gtest_main)
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/work)
  file(MAKE_DIRECTORY ${workdir})
  add_test(NAME ${folder} COMMAND ${target} WORKING_DIRECTORY ${workdir})
  set_tests_properties(${folder} PROPERTIES
    ENVIRONMENT "TALLIX_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;OMP_NUM_THREADS=2")
endfunction()
