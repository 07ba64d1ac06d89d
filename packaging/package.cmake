# The release package of this build: tessark-<version>-windows-x64.zip from a
# mingw-w64 build, tessark-<version>-linux-x64.tar.gz from a native one, each
# with the two programs (stripped), the sample config.ini, README.txt and the
# licence. packaging/package.sh makes both.
if(NOT WIN32)
  # The C++ runtime goes into the programs; glibc stays shared, since a static
  # one breaks locales and character-set conversion.
  foreach(program tessark tessark-verify)
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
  endforeach()
endif()

# Text files as the system's editors expect them.
if(WIN32)
  set(TESSARK_NEWLINES CRLF)
  set(TESSARK_SYSTEM windows)
else()
  set(TESSARK_NEWLINES UNIX)
  set(TESSARK_SYSTEM linux)
endif()
set(TESSARK_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${TESSARK_PACKAGE_FILES}/README.txt @ONLY
               NEWLINE_STYLE ${TESSARK_NEWLINES})
configure_file(${CMAKE_CURRENT_LIST_DIR}/config.ini ${TESSARK_PACKAGE_FILES}/config.ini @ONLY
               NEWLINE_STYLE ${TESSARK_NEWLINES})
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${TESSARK_PACKAGE_FILES}/LICENSE.txt @ONLY
               NEWLINE_STYLE ${TESSARK_NEWLINES})

install(TARGETS tessark tessark-verify RUNTIME DESTINATION .)
install(FILES ${TESSARK_PACKAGE_FILES}/config.ini ${TESSARK_PACKAGE_FILES}/README.txt
              ${TESSARK_PACKAGE_FILES}/LICENSE.txt DESTINATION .)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(TESSARK_ARCH x64)
else()
  set(TESSARK_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_NAME tessark)
set(CPACK_PACKAGE_VENDOR "The Tessark developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Copies a Visual SourceSafe project into Subversion, version by version")
set(CPACK_PACKAGE_FILE_NAME tessark-${PROJECT_VERSION}-${TESSARK_SYSTEM}-${TESSARK_ARCH})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
