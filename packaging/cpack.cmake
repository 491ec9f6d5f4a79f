# Debian packages of the programs this project builds, one package per component: the studio is
# the `studio` component, the player the `player` one. Another program (the cloud service) adds its
# own (install rules with COMPONENT cloud and a CPACK_DEBIAN_<COMPONENT>_* block below) and
# `./x package` builds them all.
string(TIMESTAMP VANSIG_RELEASE_DATE "%Y-%m-%d" UTC)
set(VERSION ${PROJECT_VERSION})
set(DATE ${VANSIG_RELEASE_DATE})
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/com.vantorsignage.studio.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/com.vantorsignage.studio.metainfo.xml @ONLY)
# A Debian package carries its changelog and manual page compressed, without a time stamp.
set(PACKAGING_FILES)
foreach(pkg vantor-redavez-studio vantor-redavez-player)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog
    "${pkg} (${PROJECT_VERSION}) stable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- Vantor Signage <studio@vantorsignage.com>  Mon, 01 Jan 2024 00:00:00 +0000\n")
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog.gz
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog > ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog VERBATIM)
  list(APPEND PACKAGING_FILES ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog.gz)
endforeach()
foreach(program vansig-studio vansig-player)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/linux/${program}.1 > ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/linux/${program}.1 VERBATIM)
  list(APPEND PACKAGING_FILES ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${PACKAGING_FILES})

set(LINUX_FILES ${CMAKE_SOURCE_DIR}/packaging/linux)
install(FILES ${LINUX_FILES}/com.vantorsignage.studio.desktop DESTINATION share/applications COMPONENT studio)
install(FILES ${LINUX_FILES}/com.vantorsignage.studio.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT studio)
install(FILES ${CMAKE_BINARY_DIR}/packaging/com.vantorsignage.studio.metainfo.xml DESTINATION share/metainfo
        COMPONENT studio)
install(FILES ${LINUX_FILES}/copyright ${CMAKE_BINARY_DIR}/packaging/vantor-redavez-studio/changelog.gz
        DESTINATION share/doc/vantor-redavez-studio COMPONENT studio)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vansig-studio.1.gz DESTINATION share/man/man1 COMPONENT studio)
# The studio's web files are built into the program; lintian takes the decoders that the web page
# runs as WebAssembly (pdf.js's OpenJPEG, the AAC encoder's FFmpeg code) for native library copies.
install(FILES ${LINUX_FILES}/lintian-overrides DESTINATION share/lintian/overrides
        RENAME vantor-redavez-studio COMPONENT studio)

# The player: its entry for the menu, which the screen's user copies into ~/.config/autostart so
# that it starts with the session.
install(FILES ${LINUX_FILES}/com.vantorsignage.player.desktop DESTINATION share/applications COMPONENT player)
install(FILES ${LINUX_FILES}/com.vantorsignage.player.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT player)
install(FILES ${LINUX_FILES}/copyright-player DESTINATION share/doc/vantor-redavez-player RENAME copyright
        COMPONENT player)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vantor-redavez-player/changelog.gz
        DESTINATION share/doc/vantor-redavez-player COMPONENT player)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vansig-player.1.gz DESTINATION share/man/man1 COMPONENT player)
# On a screen box the player runs as a service of the screen user's session, which starts it again
# whenever it ends; `vansig-player --setup-box` turns on autologin and that service.
install(FILES ${LINUX_FILES}/vansig-player.service DESTINATION lib/systemd/user COMPONENT player)
install(PROGRAMS ${LINUX_FILES}/setup-box DESTINATION libexec/vantor-redavez-player COMPONENT player)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantor Signage")
set(CPACK_PACKAGE_CONTACT "Vantor Signage <studio@vantorsignage.com>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL studio player)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vantorsignage.com/")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-deb sets file owners to root; keep directory and file modes standard for lintian.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_STUDIO_PACKAGE_NAME vantor-redavez-studio)
set(CPACK_DEBIAN_STUDIO_PACKAGE_SECTION graphics)
# libcurl is opened when first needed, so the library scan does not see it; tar unpacks nothing
# here (updates come through the system) but GStreamer's plugins play and convert the videos.
set(CPACK_DEBIAN_STUDIO_PACKAGE_DEPENDS "libcurl4 (>= 7.85), gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_STUDIO_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-bad, gstreamer1.0-libav, udisks2")
set(CPACK_COMPONENT_STUDIO_DESCRIPTION "Make shows for the signage screens on your walls
Vantor Redavez Studio helps the owner of a shop, cafe, office or community
place make a show of pictures, videos and ready-made slides for the screens
on its walls, and put it onto a memory card or USB stick, into a folder, or
over the internet onto connected screens.")

set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME vantor-redavez-player)
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION video)
# The same as the studio's: libcurl is opened when first needed (the cloud service), and GStreamer's
# plugins play the videos; udisks2 mounts the cards and sticks that are plugged in.
set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS "libcurl4 (>= 7.85), gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# xset turns off an X server's blanking; cec-ctl switches the TV off for the night hours.
set(CPACK_DEBIAN_PLAYER_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-bad, gstreamer1.0-libav, udisks2, x11-xserver-utils, v4l-utils")
set(CPACK_DEBIAN_PLAYER_PACKAGE_CONTROL_EXTRA ${LINUX_FILES}/player-control/postinst)
set(CPACK_COMPONENT_PLAYER_DESCRIPTION "Play the shows made in Vantor Redavez Studio on a screen
Vantor Redavez Player turns a small computer with a screen (a mini PC or a
Raspberry Pi) into a signage screen. It plays, full screen, the show that
Vantor Redavez Studio put on a memory card or USB stick, or sent over the
internet to the screen.")

# The arm64 build (./x package) makes the player's package alone. dpkg-shlibdeps cannot look up
# libraries unpacked outside dpkg's database, so the package takes the dependencies that the
# amd64 package's scan found; ./x checks that both programs need the same libraries.
if(VANSIG_PLAYER_ONLY)
  set(CPACK_COMPONENTS_ALL player)
endif()
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  if(VANSIG_PLAYER_LIBRARY_DEPENDS)
    set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS "${VANSIG_PLAYER_LIBRARY_DEPENDS}")
  endif()
endif()

include(CPack)
