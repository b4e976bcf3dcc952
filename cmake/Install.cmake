# cmake --install: the launcher and what makes it a desktop program: the menu
# entry and its wrapper, the icons, the software centre's metainfo, the man
# pages, and the demo with its stand-in emulator. The menu starts
# tarvixlauncher-user, which picks the directory the launcher works in (the
# user's catalogue, or a copy of the demo). The Debian package (debian/) is this
# install.
include(GNUInstallDirs)

set(TARVIX_DATA ${CMAKE_INSTALL_DATADIR}/tarvixlauncher)
set(TARVIX_LIBEXEC ${CMAKE_INSTALL_LIBEXECDIR}/tarvixlauncher)

if(TARGET tarvixlauncher)
  install(TARGETS tarvixlauncher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The demo is data and stays read-only where it is installed; the wrapper copies
# it for each user. Its stand-in emulator is a program, so it goes with the
# programs, not under share/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo/ DESTINATION ${TARVIX_DATA}/demo)
if(TARGET tarvix_standin)
  install(TARGETS tarvix_standin RUNTIME DESTINATION ${TARVIX_LIBEXEC})
endif()

# The wrapper finds the launcher beside it, the demo and the stand-in by their
# places relative to its own, so the whole install may sit under any prefix.
file(RELATIVE_PATH TARVIX_WRAPPER_DEMO
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tarvixlauncher/demo)
file(RELATIVE_PATH TARVIX_WRAPPER_STANDIN
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/tarvixlauncher/tarvix_standin)
set(TARVIX_WRAPPER ${PROJECT_BINARY_DIR}/data/tarvixlauncher-user)
configure_file(${PROJECT_SOURCE_DIR}/data/tarvixlauncher-user.sh.in ${TARVIX_WRAPPER} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${TARVIX_WRAPPER}
  DESTINATION ${CMAKE_INSTALL_BINDIR})

# The icon: the SVG for scalable use, and PNG renderings of it at the sizes the
# menus and panels ask for, drawn at build time by Qt's SVG image plugin.
install(FILES ${PROJECT_SOURCE_DIR}/data/tarvixlauncher.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
add_executable(tarvix_icon_png ${PROJECT_SOURCE_DIR}/data/IconPng.cpp)
target_link_libraries(tarvix_icon_png PRIVATE Qt6::Gui)
tarvix_warnings(tarvix_icon_png)
set(TARVIX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(TARVIX_ICON_DIR ${PROJECT_BINARY_DIR}/data/icons)
set(TARVIX_ICON_PNGS)
foreach(size IN LISTS TARVIX_ICON_SIZES)
  list(APPEND TARVIX_ICON_PNGS ${TARVIX_ICON_DIR}/${size}x${size}/apps/tarvixlauncher.png)
endforeach()
add_custom_command(OUTPUT ${TARVIX_ICON_PNGS}
  COMMAND tarvix_icon_png ${PROJECT_SOURCE_DIR}/data/tarvixlauncher.svg ${TARVIX_ICON_DIR}
    ${TARVIX_ICON_SIZES}
  DEPENDS tarvix_icon_png ${PROJECT_SOURCE_DIR}/data/tarvixlauncher.svg
  COMMENT "Drawing the icon as PNG"
  VERBATIM)
add_custom_target(tarvix_icons ALL DEPENDS ${TARVIX_ICON_PNGS})
install(DIRECTORY ${TARVIX_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

install(FILES ${PROJECT_SOURCE_DIR}/data/org.example.tarvixlauncher.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/tarvixlauncher.1
  ${PROJECT_SOURCE_DIR}/data/tarvixlauncher-user.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The screenshot the software centre would show, beside the other documents.
install(FILES ${PROJECT_SOURCE_DIR}/docs/demo.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvixlauncher)

# The desktop entry names the wrapper by its absolute path, which is known only
# when installing: `cmake --install --prefix` may choose another prefix.
set(TARVIX_DESKTOP_ENTRY ${PROJECT_BINARY_DIR}/data/tarvixlauncher.desktop)
install(CODE "
  set(TARVIX_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/data/tarvixlauncher.desktop.in\")
  set(TARVIX_DESKTOP_ENTRY \"${TARVIX_DESKTOP_ENTRY}\")
  set(TARVIX_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
")
install(FILES ${TARVIX_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
