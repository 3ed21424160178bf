# The Debian package of the desktop program, built by CPack from the release build:
#   cpack --config <build>/CPackConfig.cmake      (scripts/package.sh does it all)
include(GNUInstallDirs)

set(KESTO_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(KESTO_APP_ID "com.kesto.corpus")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS kesto RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${KESTO_PACKAGING_DIR}/${KESTO_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${KESTO_PACKAGING_DIR}/${KESTO_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES "${KESTO_PACKAGING_DIR}/icons/${size}x${size}/${KESTO_APP_ID}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES "${KESTO_PACKAGING_DIR}/icons/${KESTO_APP_ID}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# Debian wants the changelog and the manual page compressed at the highest level and without a
# time stamp, so that the package's bytes follow from its sources alone.
find_program(GZIP gzip REQUIRED)
set(KESTO_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${KESTO_PACKAGING_OUT}")
foreach(source changelog kesto.1)
  execute_process(COMMAND "${GZIP}" -9nc "${KESTO_PACKAGING_DIR}/${source}"
                  OUTPUT_FILE "${KESTO_PACKAGING_OUT}/${source}.gz" COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTO_PACKAGING_DIR}/${source}")
endforeach()
install(FILES "${KESTO_PACKAGING_OUT}/kesto.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${KESTO_PACKAGING_DIR}/copyright" "${KESTO_PACKAGING_OUT}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kesto")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kesto)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Kesto)
set(CPACK_PACKAGE_CONTACT "Kesto <packages@kesto.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local-first workbench for AI prompts (墨栈)")
# CPack puts the summary on the Description line and indents this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[One conversation per task or project, a Markdown editor for the prompts, and
sent prompts kept as messages; sending copies the final text to the clipboard
for pasting into an AI chat assistant or coding agent. Parked drafts,
favourites and standing instructions, all kept on this computer, with every
conversation mirrored as a Markdown file.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries come from dpkg-shlibdeps; WebKit also needs the Mesa drivers, which no
# library links against, and aborts without them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri")
# The interface is in Chinese; the vault needs a Secret Service on the session bus.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, gnome-keyring")
include(CPack)
