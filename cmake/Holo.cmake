# Helpers shared by every unit's CMakeLists.txt.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
set(HOLO_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports std::string copies at -O2 as overlapping memcpy (GCC bug 105329)
  list(APPEND HOLO_WARNINGS -Wno-restrict)
endif()

# holo_library(<name> SOURCES ... [DEPS ...])
# Defines the library target holo_<name> and its alias holo::<name>.
function(holo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(holo_${name} STATIC ${ARG_SOURCES})
  add_library(holo::${name} ALIAS holo_${name})
  target_include_directories(holo_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(holo_${name} PRIVATE ${HOLO_WARNINGS})
  set_target_properties(holo_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(ARG_DEPS)
    target_link_libraries(holo_${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# holo_test(<name> SOURCES ... [DEPS ...] [ENV ...])
# A GoogleTest executable registered with CTest, one CTest entry per test case.
function(holo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${HOLO_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE HOLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${ARG_ENV}")
endfunction()

# holo_bench(<name> SOURCES ... [DEPS ...]): a Google Benchmark program in bench/.
function(holo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${HOLO_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
