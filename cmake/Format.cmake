# Every C++ source of the tree, for clang-format with the tree's .clang-format:
#   cmake --build build --target format        formats them in place
#   cmake --build build --target format-check  fails on the first file that
#                                              differs (scripts/test.sh runs it)
# Without clang-format both targets fail and say so, since a check that skips
# itself would let formatting drift unnoticed.
set(TARVIX_FORMAT_FOLDERS text formats platform core ui tests bench fuzz examples)

set(TARVIX_FORMAT_SOURCES)
foreach(folder IN LISTS TARVIX_FORMAT_FOLDERS)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  list(APPEND TARVIX_FORMAT_SOURCES ${found})
endforeach()
list(SORT TARVIX_FORMAT_SOURCES)

find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  add_custom_target(format
    COMMAND ${CLANG_FORMAT} -i ${TARVIX_FORMAT_SOURCES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Formatting the sources" VERBATIM)
  add_custom_target(format-check
    COMMAND ${CLANG_FORMAT} --dry-run --Werror ${TARVIX_FORMAT_SOURCES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Checking the formatting of the sources" VERBATIM)
else()
  foreach(target format format-check)
    add_custom_target(${target}
      COMMAND ${CMAKE_COMMAND} -E echo "clang-format not found: install the clang-format package"
      COMMAND ${CMAKE_COMMAND} -E false
      VERBATIM)
  endforeach()
endif()
