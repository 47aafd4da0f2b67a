# cmake --install: headers, the shared libraries, the two packages,
# holo-package and the explorer under the prefix, with a CMake package
# configuration (find_package(HoloTrees) gives the holo:: targets) and
# pkg-config files. Included from the root once every target is defined.
include(CMakePackageConfigHelpers)

get_property(_holo_libraries GLOBAL PROPERTY HOLO_INSTALLED_UNITS)
get_property(_holo_programs GLOBAL PROPERTY HOLO_INSTALLED_PROGRAMS)
if(NOT _holo_libraries)
  return()
endif()

install(TARGETS ${_holo_libraries} EXPORT HoloTreesTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(_holo_programs)
  install(TARGETS ${_holo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Headers keep their folders, as the sources include them.
foreach(dir contracts dbtree xmltree listdata views hosts packages)
  install(DIRECTORY ${dir} DESTINATION ${HOLO_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h" PATTERN "tools" EXCLUDE PATTERN "bitmaps" EXCLUDE)
endforeach()
install(FILES PUBLIC_API.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(HOLO_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/HoloTrees)
install(EXPORT HoloTreesTargets NAMESPACE holo:: DESTINATION ${HOLO_CONFIG_DIR})
set(HOLO_CONFIG_QT ${HOLO_BUILD_QT})
configure_package_config_file(cmake/HoloTreesConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/HoloTreesConfig.cmake
  INSTALL_DESTINATION ${HOLO_CONFIG_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/HoloTreesConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/HoloTreesConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/HoloTreesConfigVersion.cmake DESTINATION ${HOLO_CONFIG_DIR})

# pkg-config: one module per installed library, and holotrees for all of them.
# holo_pkgconfig(<module> <target> <description> <requires...>)
set(_holo_pc_all)
string(REGEX REPLACE "[^/]+" ".." HOLO_PC_TO_PREFIX "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
function(holo_pkgconfig module target description)
  string(REPLACE ";" " " requires "${ARGN}")
  get_target_property(_output ${target} OUTPUT_NAME)
  if(NOT _output)
    set(_output ${target})
  endif()
  set(PC_NAME ${module})
  set(PC_DESCRIPTION "${description}")
  set(PC_REQUIRES "${requires}")
  set(PC_LIBS "-l${_output}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/holo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${module}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${module}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(_holo_pc_all ${_holo_pc_all} ${module} PARENT_SCOPE)
endfunction()
holo_pkgconfig(holo-framework holo_framework "Holo component framework")
holo_pkgconfig(holo-holotrees holo_holotrees "Holo base tree control pack" holo-framework)
holo_pkgconfig(holo-data holo_data "Holo data access (datasets, SQLite, PostgreSQL)" holo-framework sqlite3 libpq)
holo_pkgconfig(holo-dom holo_dom "Holo XML DOM service" holo-framework expat)
if(HOLO_BUILD_QT)
  holo_pkgconfig(holo-qthost holo_qthost "Holo Qt Widgets host" holo-holotrees Qt6Widgets)
endif()
if(NOT HOLO_BUILD_FUZZ)  # the fuzz build has no packages
  holo_pkgconfig(holo-treedesc HoloTreeDesc "Package HoloTreeDesc: XML, INI, string-list and list-view trees"
    holo-holotrees holo-dom)
  holo_pkgconfig(holo-dbtree HoloDBTree "Package HoloDBTree: the database trees" holo-holotrees holo-data)
endif()
set(PC_NAME holotrees)
set(PC_DESCRIPTION "Holo tree controls: every library and both packages")
string(REPLACE ";" " " PC_REQUIRES "${_holo_pc_all}")
set(PC_LIBS "")
configure_file(cmake/holo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/holotrees.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/holotrees.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
