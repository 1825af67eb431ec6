# tallix_add_header_check()
# Target header_check: every header under src/ compiled on its own, one
# translation unit each (header_check/<folder>/<name>.h.cpp in the build
# directory, which includes nothing else), with the include paths,
# definitions and options of the libraries, without precompiled headers or
# unity sources, which could supply an include the header forgets. The
# libraries only lend their usage requirements: OPTIMIZE_DEPENDENCIES drops
# the build order their links would add, so none is built first. The
# headers are found by a glob, so a new header is checked from the next
# build on. -fsyntax-only: nothing is generated, so the target compiles
# every header again each time it is built; it is not part of the default
# build (.ci/run builds it, docs/ci.md).
function(tallix_add_header_check)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*.h)
  set(sources)
  foreach(header IN LISTS headers)
    set(source ${CMAKE_BINARY_DIR}/header_check/${header}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(header_check OBJECT EXCLUDE_FROM_ALL ${sources})
  get_property(libraries GLOBAL PROPERTY TALLIX_LIBRARIES)
  target_link_libraries(header_check PRIVATE ${libraries})
  target_compile_options(header_check PRIVATE ${TALLIX_WARNINGS} -fsyntax-only)
  set_target_properties(header_check PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "" OPTIMIZE_DEPENDENCIES ON)
endfunction()
