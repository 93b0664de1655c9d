# Installing the desktop program and the command-line front end, and a Debian package through CPack.
include(GNUInstallDirs)
if(TARGET movelta)
  install(TARGETS movelta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/Lang/ DESTINATION ${CMAKE_INSTALL_DATADIR}/movelta/Lang
          FILES_MATCHING PATTERN "*.ini")
  install(FILES ${CMAKE_SOURCE_DIR}/data/movelta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/data/movelta.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
if(TARGET movelta-cli)
  install(TARGETS movelta-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_PACKAGE_NAME movelta)
set(CPACK_PACKAGE_VENDOR "Movelta")
set(CPACK_PACKAGE_CONTACT "Movelta developers <dev@movelta.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch converter for video and audio files, DVD titles and audio CDs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Batch converter for video and audio files\n Converts media files, DVD titles and audio CD tracks into a catalogue of\n formats and device presets, joins files, adds audio streams and previews jobs.")
include(CPack)
