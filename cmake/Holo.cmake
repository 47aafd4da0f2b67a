# Helpers shared by every unit's CMakeLists.txt.

include(GNUInstallDirs)
# Headers install as they are included in the tree ("dbtree/HoloDBTree.h").
set(HOLO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/holo)
# Installed programs and libraries find the libraries beside them.
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

# Warnings for our own code; third-party headers come in as SYSTEM includes.
set(HOLO_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports std::string copies at -O2 as overlapping memcpy (GCC bug 105329)
  list(APPEND HOLO_WARNINGS -Wno-restrict)
endif()

# The units that the packages and an installed application load as shared
# libraries: the framework, the base tree pack, data access, the XML DOM
# service and the Qt host. The control units stay static for their tests; the
# packages hold them (packages/). The fuzz build keeps everything static.
set(HOLO_SHARED_UNITS framework holotrees data dom qthost)
if(HOLO_BUILD_FUZZ)
  set(HOLO_SHARED_UNITS)
endif()

# holo_library(<name> SOURCES ... [DEPS ...])
# Defines the library target holo_<name> and its alias holo::<name>; a unit
# of HOLO_SHARED_UNITS is a shared library versioned as the project.
function(holo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(name IN_LIST HOLO_SHARED_UNITS)
    add_library(holo_${name} SHARED ${ARG_SOURCES})
    set_target_properties(holo_${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    set_property(GLOBAL APPEND PROPERTY HOLO_INSTALLED_UNITS holo_${name})
  else()
    add_library(holo_${name} STATIC ${ARG_SOURCES})
  endif()
  add_library(holo::${name} ALIAS holo_${name})
  set_target_properties(holo_${name} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(holo_${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:${HOLO_INSTALL_INCLUDEDIR}>)
  target_compile_options(holo_${name} PRIVATE ${HOLO_WARNINGS})
  set_target_properties(holo_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Nothing replaces our functions from outside at run time: a call inside a
  # library may bind to its own definition and be inlined (g++ keeps position
  # independent code from inlining a function it could otherwise interpose).
  target_compile_options(holo_${name} PRIVATE -fno-semantic-interposition)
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
