# What `cmake --install` lays out, at the GNUInstallDirs locations:
#   Runtime      libkorvane.so.13
#   Development  the libkorvane.so link, the public headers in include/korvane,
#                korvane.pc, and the CMake package (korvane::korvane)
#   Simulator    (only when asked: --component Simulator) the stand-in
#                libmctp.so.13 with the simulated controller, its headers in
#                include/korvane/sim, and the host program kvhost
include(CMakePackageConfigHelpers)
set(KV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/korvane)

install(TARGETS korvane EXPORT korvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
file(GLOB KV_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${KV_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvane COMPONENT Development)

install(EXPORT korvaneTargets NAMESPACE korvane:: DESTINATION ${KV_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/korvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/korvaneConfig.cmake INSTALL_DESTINATION ${KV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/korvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/korvaneConfig.cmake ${PROJECT_BINARY_DIR}/korvaneConfigVersion.cmake
  DESTINATION ${KV_CMAKE_DIR} COMPONENT Development)

# The pkg-config file names the prefix the tree is installed to (--prefix, or
# the configured one), so it is written when installing.
install(CODE "
  set(KV_PC_IN \"${CMAKE_CURRENT_LIST_DIR}/korvane.pc.in\")
  set(KV_PC_OUT \"${PROJECT_BINARY_DIR}/install/korvane.pc\")
  set(KV_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(KV_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(KV_PC_VERSION \"${PROJECT_VERSION}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/write_pkgconfig.cmake\")
" COMPONENT Development)

if(KV_WITH_STANDIN)
  install(TARGETS mctp kvhost
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Simulator EXCLUDE_FROM_ALL
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Simulator EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/sim/sim.h ${PROJECT_SOURCE_DIR}/sim/fixture.h
                ${PROJECT_SOURCE_DIR}/sim/config_fixture.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvane/sim COMPONENT Simulator EXCLUDE_FROM_ALL)
endif()
