# The Debian packages, built by CPack from the release build, one per install component:
#   desktop → kesto       the desktop program
#   sync    → kesto-sync  the sync service, its systemd unit and manual page (no GTK needed)
#   cpack --config <build>/CPackConfig.cmake      (scripts/package.sh does it all)
include(GNUInstallDirs)

set(KESTO_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(KESTO_APP_ID "com.kesto.corpus")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS kesto RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT desktop)
install(FILES "${KESTO_PACKAGING_DIR}/${KESTO_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT desktop)
install(FILES "${KESTO_PACKAGING_DIR}/${KESTO_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT desktop)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES "${KESTO_PACKAGING_DIR}/icons/${size}x${size}/${KESTO_APP_ID}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" COMPONENT desktop)
endforeach()
install(FILES "${KESTO_PACKAGING_DIR}/icons/${KESTO_APP_ID}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT desktop)

# Debian wants the changelog and the manual page compressed at the highest level and without a
# time stamp, so that the package's bytes follow from its sources alone.
find_program(GZIP gzip REQUIRED)
set(KESTO_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${KESTO_PACKAGING_OUT}")
set(KESTO_SYNC_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/server/packaging")
foreach(source "${KESTO_PACKAGING_DIR}/changelog" "${KESTO_PACKAGING_DIR}/kesto.1"
        "${KESTO_SYNC_PACKAGING_DIR}/kesto-sync.8")
  get_filename_component(name "${source}" NAME)
  execute_process(COMMAND "${GZIP}" -9nc "${source}"
                  OUTPUT_FILE "${KESTO_PACKAGING_OUT}/${name}.gz" COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endforeach()
install(FILES "${KESTO_PACKAGING_OUT}/kesto.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
        COMPONENT desktop)
install(FILES "${KESTO_PACKAGING_DIR}/copyright" "${KESTO_PACKAGING_OUT}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kesto" COMPONENT desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_PACKAGE_NAME kesto)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Kesto)
set(CPACK_PACKAGE_CONTACT "Kesto <packages@kesto.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# CPack would put one shared summary line above every component's description, so each
# description starts with its own summary line instead; the rest is indented below it.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME kesto)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION [=[local-first workbench for AI prompts (墨栈)
One conversation per task or project, a Markdown editor for the prompts, and
sent prompts kept as messages; sending copies the final text to the clipboard
for pasting into an AI chat assistant or coding agent. Parked drafts,
favourites and standing instructions, all kept on this computer, with every
conversation mirrored as a Markdown file.]=])
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION utils)
# WebKit also needs the Mesa drivers, which no library links against, and aborts without them.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "libgl1-mesa-dri")
# The interface is in Chinese; the vault needs a Secret Service on the session bus.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "fonts-noto-cjk, gnome-keyring")
set(CPACK_COMPONENTS_ALL desktop)

# The sync service's target comes from server/, which the top level may add after this file, so
# its package is set up once the whole top level has been read; CPack's configuration is written
# then too. A build without the service makes the desktop package alone.
macro(kesto_finish_packages)
  if(TARGET kesto-sync)
    install(TARGETS kesto-sync RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT sync)
    install(FILES "${KESTO_SYNC_PACKAGING_DIR}/kesto-sync.service"
            DESTINATION lib/systemd/system COMPONENT sync)
    # The commented settings template; a conffile, so an administrator's edits survive upgrades.
    install(FILES "${KESTO_SYNC_PACKAGING_DIR}/kesto-sync.default"
            DESTINATION /etc/default RENAME kesto-sync COMPONENT sync)
    install(FILES "${KESTO_PACKAGING_OUT}/kesto-sync.8.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man8"
            COMPONENT sync)
    install(FILES "${KESTO_SYNC_PACKAGING_DIR}/copyright" "${KESTO_PACKAGING_OUT}/changelog.gz"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kesto-sync" COMPONENT sync)

    set(CPACK_DEBIAN_SYNC_PACKAGE_NAME kesto-sync)
    # Built from the same source as kesto, whose changelog it ships.
    set(CPACK_DEBIAN_SYNC_PACKAGE_SOURCE kesto)
    set(CPACK_DEBIAN_SYNC_DESCRIPTION [=[account and sync service for the 墨栈 prompt workbench
Sign-in by a code sent to a mobile number, and a versioned copy of each
account's library that the workbench's cloud sync pushes to and pulls from,
kept in one SQLite database. It speaks plain HTTP on the loopback address and
is meant to run behind a TLS reverse proxy; the systemd unit runs it as a
sandboxed dynamic user with its data in /var/lib/kesto-sync.]=])
    set(CPACK_DEBIAN_SYNC_PACKAGE_SECTION net)
    # sqlite3 takes a consistent copy of the database while the service runs.
    set(CPACK_DEBIAN_SYNC_PACKAGE_SUGGESTS "sqlite3")
    set(CPACK_DEBIAN_SYNC_PACKAGE_CONTROL_EXTRA
        "${KESTO_SYNC_PACKAGING_DIR}/deb/conffiles" "${KESTO_SYNC_PACKAGING_DIR}/deb/postinst"
        "${KESTO_SYNC_PACKAGING_DIR}/deb/prerm" "${KESTO_SYNC_PACKAGING_DIR}/deb/postrm")
    list(APPEND CPACK_COMPONENTS_ALL sync)
  endif()
  include(CPack)
endmacro()
cmake_language(DEFER CALL kesto_finish_packages)
