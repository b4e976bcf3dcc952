# cmake --install: the launcher and what puts it into the desktop's application
# menu. The menu starts tarvixlauncher-user, which runs the launcher in the
# user's own catalogue directory, since the launcher works on the directory it
# starts in.
include(GNUInstallDirs)

if(TARGET tarvixlauncher)
  install(TARGETS tarvixlauncher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/tarvixlauncher-user.sh
  DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tarvixlauncher-user)
install(FILES ${PROJECT_SOURCE_DIR}/data/tarvixlauncher.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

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
