# The Windows build (cross-built with cmake/mingw-w64-x86_64.cmake): the host's portable modules with
# their Windows platform files, and the host tests that run under Wine. Everything is linked
# statically, so a program needs no DLL beside it.

# Header-only libraries come from the build machine's Debian packages; the folder holds links to
# those alone, never the rest of the machine's headers.
set(WIN_HEADERS ${CMAKE_BINARY_DIR}/portable-headers)
file(MAKE_DIRECTORY ${WIN_HEADERS})
foreach(item nlohmann asio asio.hpp boost)
  if(NOT EXISTS ${WIN_HEADERS}/${item})
    file(CREATE_LINK /usr/include/${item} ${WIN_HEADERS}/${item} SYMBOLIC)
  endif()
endforeach()

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++)

# libsodium (the minisign checks of updates), built for Windows from Debian's source by
# packaging/windows/build-libsodium.sh, which ./x windows runs first.
set(VANSIG_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/../windows-deps CACHE PATH "libraries built for Windows")
if(NOT EXISTS ${VANSIG_WINDOWS_DEPS}/lib/libsodium.a)
  message(FATAL_ERROR "libsodium for Windows is missing: run packaging/windows/build-libsodium.sh ${VANSIG_WINDOWS_DEPS}")
endif()
add_library(sodium_win STATIC IMPORTED)
set_target_properties(sodium_win PROPERTIES IMPORTED_LOCATION ${VANSIG_WINDOWS_DEPS}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${VANSIG_WINDOWS_DEPS}/include INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

# What the three programs share, with its Windows platform files.
add_subdirectory(common)

file(GLOB_RECURSE WIN_CORE_SOURCES CONFIGURE_DEPENDS
  host/app/*.cpp host/core/*.cpp host/storage/*.cpp host/stage/*.cpp host/drives/*.cpp host/publish/*.cpp
  host/update/*.cpp)
list(FILTER WIN_CORE_SOURCES EXCLUDE REGEX "_linux\\.cpp$")
# The per-user installation on Windows is the installer's folder, not versions beside a link, and
# downloads go through WinHTTP (installer_win.cpp, winhttp_fetcher_win.cpp).
list(FILTER WIN_CORE_SOURCES EXCLUDE REGEX "/update/(installer|curl_fetcher)\\.cpp$")
add_library(vansig_core STATIC ${WIN_CORE_SOURCES})
target_include_directories(vansig_core PUBLIC host)
target_include_directories(vansig_core SYSTEM PUBLIC ${WIN_HEADERS})
target_compile_definitions(vansig_core PUBLIC ASIO_STANDALONE)
set_source_files_properties(host/core/version.cpp PROPERTIES COMPILE_DEFINITIONS VANSIG_VERSION="${PROJECT_VERSION}")
target_compile_options(vansig_core PRIVATE -Wall -Wextra)
target_link_libraries(vansig_core PUBLIC vansig_common sodium_win bcrypt winhttp shell32 ole32 ws2_32 mswsock version)

file(GLOB LOOPBACK_SOURCES CONFIGURE_DEPENDS host/loopback/*.cpp)
add_library(vansig_loopback STATIC ${LOOPBACK_SOURCES})
target_compile_options(vansig_loopback PRIVATE -Wall -Wextra)
target_link_libraries(vansig_loopback PUBLIC vansig_core)

# GoogleTest from the source Debian's googletest package puts in /usr/src.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
# The cases whose behaviour Windows shares with Linux, and the Windows platform files' own.
set(WIN_TEST_SOURCES
  common/tests/common_test.cpp
  host/tests/card_show_test.cpp
  host/tests/channel_rules_test.cpp
  host/tests/data_folder_test.cpp
  host/tests/desktop_requests_test.cpp
  host/tests/export_test.cpp
  host/tests/file_ops_test.cpp
  host/tests/giving_way_test.cpp
  host/tests/library_sweep_test.cpp
  host/tests/library_test.cpp
  host/tests/loopback_server_test.cpp
  host/tests/show_writer_test.cpp
  host/tests/stage_test.cpp
  host/tests/state_store_test.cpp
  host/tests/streams_test.cpp
  host/tests/update_test.cpp
  host/tests/upload_test.cpp
  host/tests/utf8_test.cpp
  host/tests/web_paths_test.cpp)
file(GLOB WIN_ONLY_TESTS CONFIGURE_DEPENDS host/tests/*_win_test.cpp)
add_executable(host_tests ${WIN_TEST_SOURCES} ${WIN_ONLY_TESTS})
target_link_libraries(host_tests PRIVATE vansig_core vansig_loopback vansig_win_shell GTest::gtest GTest::gtest_main GTest::gmock)
target_compile_definitions(host_tests PRIVATE VANSIG_PROJECT_VERSION="${PROJECT_VERSION}")
# The update tests start this stand-in for the maker's installer (and for the old and the new
# program in the installer's test), found beside host_tests.exe.
add_executable(stand_in_program host/tests/helpers/stand_in_program_win.cpp)
target_link_options(stand_in_program PRIVATE -municode)
add_dependencies(host_tests stand_in_program)
# Wine starts no Linux program, so minisign itself signs that installer here, at build time, with
# a key made for the test: the Windows build of libsodium must believe minisign's own signature.
find_program(MINISIGN minisign REQUIRED)
set(UPDATE_FIXTURES ${CMAKE_BINARY_DIR}/update-fixtures)
add_custom_command(OUTPUT ${UPDATE_FIXTURES}/release.pub ${UPDATE_FIXTURES}/stand_in_program.exe.minisig
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${UPDATE_FIXTURES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${UPDATE_FIXTURES}
  COMMAND ${MINISIGN} -G -W -p ${UPDATE_FIXTURES}/release.pub -s ${UPDATE_FIXTURES}/release.key > /dev/null
  COMMAND ${MINISIGN} -S -s ${UPDATE_FIXTURES}/release.key -m $<TARGET_FILE:stand_in_program>
          -x ${UPDATE_FIXTURES}/stand_in_program.exe.minisig -t "stand-in installer" > /dev/null
  DEPENDS stand_in_program
  COMMENT "Signing the stand-in installer with minisign")
add_custom_target(update_fixtures DEPENDS ${UPDATE_FIXTURES}/release.pub ${UPDATE_FIXTURES}/stand_in_program.exe.minisig)
add_dependencies(host_tests update_fixtures)
# One test program run as one test under Wine: starting Wine for each case would cost a second each.
add_test(NAME host_tests COMMAND host_tests)
set_tests_properties(host_tests PROPERTIES TIMEOUT 900)
# A real exFAT card mapped into Wine as a removable drive (needs root for its loop device; the
# script says why it skips elsewhere).
add_test(NAME wine_card COMMAND bash ${CMAKE_SOURCE_DIR}/host/tests/wine_card.sh $<TARGET_FILE:host_tests>)
set_tests_properties(wine_card PROPERTIES TIMEOUT 600 SKIP_REGULAR_EXPRESSION "wine card: skipped because")

# The Windows benchmarks' programs (bench/*_win.cpp), run under Wine by bench/*-wine.sh.
file(GLOB WIN_BENCH_SOURCES CONFIGURE_DEPENDS bench/*_win.cpp)
foreach(src ${WIN_BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench_${name} ${src})
  target_link_libraries(bench_${name} PRIVATE vansig_core vansig_loopback)
endforeach()

# The studio as a Windows program: the host's core and loopback server, the studio's built files
# compiled in, and a browser window in app mode as its window.
include(${CMAKE_SOURCE_DIR}/cmake/studio_dist.cmake)

# The generator runs on the build machine, so it is compiled with the build machine's own compiler
# (it needs nothing but the C++ library).
find_program(NATIVE_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(EMBED_STUDIO_NATIVE ${CMAKE_BINARY_DIR}/native/embed_studio)
add_custom_command(
  OUTPUT ${EMBED_STUDIO_NATIVE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/native
  COMMAND ${NATIVE_CXX} -std=c++23 -O1 -I${CMAKE_SOURCE_DIR}/host
          ${CMAKE_SOURCE_DIR}/host/shell/embed_studio.cpp ${CMAKE_SOURCE_DIR}/host/core/web_paths.cpp
          -o ${EMBED_STUDIO_NATIVE}
  DEPENDS ${CMAKE_SOURCE_DIR}/host/shell/embed_studio.cpp ${CMAKE_SOURCE_DIR}/host/core/web_paths.cpp
          ${CMAKE_SOURCE_DIR}/host/core/web_paths.h
  COMMENT "Building the studio embedder for the build machine"
  VERBATIM)
set(EMBEDDED_CPP ${CMAKE_BINARY_DIR}/embedded_studio.cpp)
add_custom_command(
  OUTPUT ${EMBEDDED_CPP}
  COMMAND ${EMBED_STUDIO_NATIVE} ${STUDIO_DIST} ${EMBEDDED_CPP}
  DEPENDS ${EMBED_STUDIO_NATIVE} ${STUDIO_DIST_FILES}
  COMMENT "Embedding the studio's built files"
  VERBATIM)

file(GLOB WIN_SHELL_SOURCES CONFIGURE_DEPENDS host/shell/*_win.cpp)
list(REMOVE_ITEM WIN_SHELL_SOURCES ${CMAKE_SOURCE_DIR}/host/shell/main_win.cpp)
# The shell's pieces, apart from its start, so that the tests can link them too.
add_library(vansig_win_shell STATIC ${WIN_SHELL_SOURCES})
target_compile_options(vansig_win_shell PRIVATE -Wall -Wextra)
target_link_libraries(vansig_win_shell PUBLIC vansig_loopback vansig_core user32 advapi32 shell32 ole32 uuid)
add_executable(vansig-studio WIN32 host/shell/main_win.cpp host/shell/embedded_files.cpp ${EMBEDDED_CPP})
target_compile_options(vansig-studio PRIVATE -Wall -Wextra)
# wmain with the wide command line; a windowed program (no console of its own).
target_link_options(vansig-studio PRIVATE -municode)
target_link_libraries(vansig-studio PRIVATE vansig_win_shell)

# The installer (NSIS, for one user without administrator rights) and its test under Wine, in a
# fresh Wine prefix of its own. ./x package puts the installer beside the Linux packages.
find_program(MAKENSIS makensis REQUIRED)
set(WIN_SETUP ${CMAKE_BINARY_DIR}/vantor-redavez-studio_${PROJECT_VERSION}_windows_x64-setup.exe)
add_custom_command(OUTPUT ${WIN_SETUP}
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/make-installer.sh $<TARGET_FILE:vansig-studio> ${PROJECT_VERSION}
          ${CMAKE_BINARY_DIR} > /dev/null
  DEPENDS vansig-studio ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
          ${CMAKE_SOURCE_DIR}/packaging/windows/make-installer.sh
  COMMENT "Making the Windows installer")
add_custom_target(windows_installer ALL DEPENDS ${WIN_SETUP})
# Its update is tried with the stand-in program as the old version still running and as the new one.
add_test(NAME windows_installer
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/tests/windows_installer_test.sh ${WIN_SETUP} ${PROJECT_VERSION}
          $<TARGET_FILE:stand_in_program>)
set_tests_properties(windows_installer PROPERTIES TIMEOUT 600)
