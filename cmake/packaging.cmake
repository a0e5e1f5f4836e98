# Packages of the program (`make package`): on Linux the Debian package through CPack
# (`cmake --build build --target package`), in the Windows build the NSIS installer
# (`cmake --build build-win --target installer`). Both land in VELTO_PACKAGE_DIR. The files they
# install besides the program live in packaging/ (see packaging/README.md).

set(VELTO_PACKAGE_DIR "${CMAKE_SOURCE_DIR}/build/packages" CACHE PATH
    "Folder that receives the Debian package and the Windows installer")
# The desktop's name for the app: the desktop entry, icons and AppStream id (the host's identifier).
set(VELTO_APP_ID com.veltomusic.desktop)
set(VELTO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

if(WIN32)
  # ---- Windows installer ---------------------------------------------------------------------
  # The manifest's assembly version is the numeric product version too.
  file(STRINGS ${CMAKE_SOURCE_DIR}/src/shell/windows/VeltoMusic.exe.manifest manifest_identity
       REGEX "assemblyIdentity type=\"win32\" name=\"com\\.veltomusic\\.desktop\"")
  if(NOT manifest_identity MATCHES "version=\"${PROJECT_VERSION}\\.0\"")
    message(FATAL_ERROR "src/shell/windows/VeltoMusic.exe.manifest: the assembly version is not "
                        "${PROJECT_VERSION}.0 (package.json's version)")
  endif()

  set(VELTO_INSTALLER "${VELTO_PACKAGE_DIR}/VeltoMusicSetup-${VELTO_VERSION}.exe")
  set(staged ${CMAKE_BINARY_DIR}/installer-files)
  find_program(VELTO_MAKENSIS makensis)
  if(VELTO_MAKENSIS)
    add_custom_command(
      OUTPUT ${VELTO_INSTALLER}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${staged} ${VELTO_PACKAGE_DIR}
      # The program without its debugging sections; the loader as it came.
      COMMAND ${CMAKE_STRIP} --strip-debug -o ${staged}/VeltoMusic.exe $<TARGET_FILE:VeltoMusic>
      COMMAND ${CMAKE_COMMAND} -E copy ${VELTO_WIN_DEPS}/bin/WebView2Loader.dll ${staged}/
      COMMAND ${VELTO_MAKENSIS} -V2 -DVERSION=${VELTO_VERSION} -DVERSION_NUMERIC=${PROJECT_VERSION}.0
              -DPROGRAM_DIR=${staged} -DICON=${CMAKE_SOURCE_DIR}/src/shell/windows/velto.ico
              -DOUT_FILE=${VELTO_INSTALLER} ${VELTO_PACKAGING_DIR}/windows/installer.nsi
      DEPENDS VeltoMusic ${VELTO_PACKAGING_DIR}/windows/installer.nsi
              ${CMAKE_SOURCE_DIR}/src/shell/windows/velto.ico
      COMMENT "Building ${VELTO_INSTALLER}"
      VERBATIM)
    add_custom_target(installer DEPENDS ${VELTO_INSTALLER})
  else()
    add_custom_target(installer
      COMMAND ${CMAKE_COMMAND} -E echo "makensis is missing: install Debian's nsis (scripts/bootstrap does)"
      COMMAND ${CMAKE_COMMAND} -E false
      VERBATIM)
  endif()
  return()
endif()

# ---- Debian package ----------------------------------------------------------------------------
# Debian sorts "~" before anything, even the end of the string: 0.1.0~beta.1 comes before 0.1.0,
# where 0.1.0-beta.1 would read as upstream 0.1.0 with Debian revision "beta.1".
if(VELTO_VERSION_PRERELEASE)
  set(VELTO_DEBIAN_VERSION "${PROJECT_VERSION}~${VELTO_VERSION_PRERELEASE}")
else()
  set(VELTO_DEBIAN_VERSION "${PROJECT_VERSION}")
endif()

set(linux ${VELTO_PACKAGING_DIR}/linux)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})

# The program stays under its build name in a folder of its own; the command is a link to it.
install(TARGETS VeltoMusic RUNTIME DESTINATION lib/velto-music)
file(CREATE_LINK ../lib/velto-music/VeltoMusic ${generated}/velto-music SYMBOLIC)
install(FILES ${generated}/velto-music DESTINATION bin)

install(FILES ${linux}/${VELTO_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${linux}/${VELTO_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${linux}/icons/${size}x${size}/${VELTO_APP_ID}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/tools/brand/mark.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${VELTO_APP_ID}.svg)

# Manual page and changelog compressed as Debian wants them (gzip -9n: no name, no time stamp).
foreach(pair "velto-music.1|share/man/man1" "changelog|share/doc/velto-music")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 destination)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${linux}/${name})
  execute_process(COMMAND gzip -9n -c ${linux}/${name} OUTPUT_FILE ${generated}/${name}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${generated}/${name}.gz DESTINATION ${destination})
endforeach()
install(FILES ${linux}/copyright ${linux}/README.Debian DESTINATION share/doc/velto-music)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME velto-music)
set(CPACK_PACKAGE_VENDOR "Velto Music")
set(CPACK_PACKAGE_VERSION ${VELTO_DEBIAN_VERSION})
set(CPACK_PACKAGE_CONTACT "Velto Music <support@veltomusic.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${VELTO_PACKAGE_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # velto-music_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies from dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://veltomusic.com)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")  # the Description's first line
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velto Music is the desktop client of a music-discovery social network:
scroll a feed of song previews and short videos, play songs with synced
lyrics, comment, like, save and repost, follow people and artists, keep
playlists and chat with friends.")
include(CPack)
