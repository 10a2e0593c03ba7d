# The downloads: zividuvu-VERSION-linux-ARCH.tar.gz from this build and,
# from a Linux build, zividuvu-VERSION-win64.zip from a cross build of its
# own in windows/. Each build packs its own install rules with its own
# CPackConfig.cmake; the release preset runs cpack on both, and both
# archives land in the Linux build's folder.
#
# The Windows archive holds the sample, which only a native generator can
# make: the Linux build makes it and hands its folder to the cross build.

set(ZIVIDUVU_PACKAGE_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where the archives are written")

if(WIN32)
  set(ZIVIDUVU_SAMPLE_DIR "" CACHE PATH "The sample (tovak.gba, tovak.tbl) that the archive holds")
  if(NOT IS_DIRECTORY "${ZIVIDUVU_SAMPLE_DIR}")
    message(FATAL_ERROR "The Windows archive needs the sample's folder: -DZIVIDUVU_SAMPLE_DIR=PATH "
                        "(the release preset's Linux build makes it).")
  endif()

  # The manual as a web page, for a reader without man(1).
  find_program(ZIVIDUVU_MANDOC NAMES mandoc)
  find_program(ZIVIDUVU_GROFF NAMES groff)
  if(ZIVIDUVU_MANDOC)
    set(render ${ZIVIDUVU_MANDOC} -Thtml)
  elseif(ZIVIDUVU_GROFF)
    set(render ${ZIVIDUVU_GROFF} -man -Thtml)
  else()
    message(FATAL_ERROR "The Windows archive's manual is rendered by mandoc or groff, and neither was found "
                        "(apt-get install mandoc).")
  endif()
  set(manual_html ${PROJECT_BINARY_DIR}/zividuvu.html)
  add_custom_command(
    OUTPUT ${manual_html}
    COMMAND ${CMAKE_COMMAND} "-DRENDER=${render}" -DMANUAL=${PROJECT_SOURCE_DIR}/zividuvu.1
            -DHTML=${manual_html} -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/zividuvu.1 ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
    COMMENT "Rendering zividuvu.1 as HTML"
    VERBATIM)
  add_custom_target(manual_html ALL DEPENDS ${manual_html})

  install(FILES ${manual_html} ${ZIVIDUVU_SAMPLE_DIR}/tovak.gba ${ZIVIDUVU_SAMPLE_DIR}/tovak.tbl
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME zividuvu-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME zividuvu-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})

  set(mingw_compiler x86_64-w64-mingw32-g++-posix)
  find_program(ZIVIDUVU_MINGW ${mingw_compiler})
  if(NOT ZIVIDUVU_MINGW)
    message(FATAL_ERROR "The Windows archive is cross-built with ${mingw_compiler}, which was not found "
                        "(apt-get install g++-mingw-w64-x86-64-posix libz-mingw-w64-dev).")
  endif()
  include(ExternalProject)
  ExternalProject_Add(windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/windows
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DZIVIDUVU_TESTS=OFF -DZIVIDUVU_BENCH=OFF -DZIVIDUVU_FUZZ=OFF
      -DZIVIDUVU_RELEASE=ON
      -DZIVIDUVU_SAMPLE_DIR=${SAMPLE_DIR}
      -DZIVIDUVU_PACKAGE_DIR=${ZIVIDUVU_PACKAGE_DIR}
    # A source edit reaches the cross build at every build of this one.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS sample)
endif()

set(CPACK_PACKAGE_VENDOR "the zividuvu developers")
set(CPACK_PACKAGE_DIRECTORY ${ZIVIDUVU_PACKAGE_DIR})
set(CPACK_STRIP_FILES ON)
# ARCHIVE.sha256 beside each archive, for the release page.
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
