# The studio's built files, which the studio programs carry inside them.
set(STUDIO_DIST ${CMAKE_SOURCE_DIR}/studio/dist)
if(NOT EXISTS ${STUDIO_DIST}/index.html)
  message(FATAL_ERROR "The studio's built files are missing (${STUDIO_DIST}/index.html). "
                      "Build them first: cd studio && npx vite build  (or ./x build)")
endif()
file(GLOB_RECURSE STUDIO_DIST_FILES CONFIGURE_DEPENDS ${STUDIO_DIST}/*)
