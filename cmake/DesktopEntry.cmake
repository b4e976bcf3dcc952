# Run by cmake --install (see Install.cmake): writes the desktop entry with the
# absolute path of the installed wrapper. Needs TARVIX_DESKTOP_TEMPLATE,
# TARVIX_DESKTOP_ENTRY and TARVIX_BINDIR; CMAKE_INSTALL_PREFIX is the prefix of
# this install.
if(IS_ABSOLUTE "${TARVIX_BINDIR}")
  set(wrapper "${TARVIX_BINDIR}/tarvixlauncher-user")
else()
  set(wrapper "${CMAKE_INSTALL_PREFIX}/${TARVIX_BINDIR}/tarvixlauncher-user")
endif()

# Exec takes its program quoted: inside the quotes a backslash, double quote,
# backquote and dollar sign are escaped with a backslash, then the whole value
# escapes its backslashes once more as every desktop-entry string does, and a
# "%" is doubled (it starts a field code).
set(quoted "${wrapper}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\${c}" quoted "${quoted}")
endforeach()
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(TARVIX_DESKTOP_EXEC "\"${quoted}\"")
string(REPLACE "\\" "\\\\" TARVIX_DESKTOP_TRYEXEC "${wrapper}")

configure_file("${TARVIX_DESKTOP_TEMPLATE}" "${TARVIX_DESKTOP_ENTRY}" @ONLY)
