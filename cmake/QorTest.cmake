# qor_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [FIXTURES <fixtures...>]
#              [TIMEOUT <seconds>] [ENV <VAR=value...>] [LABELS <labels...>] [LOCKS <names...>])
# LOCKS: ctest resource locks, for tests that share one piece of machine state (for example the
# prefix's HKCU\Software\Velmora\Qor key: lock "qor_registry").
# Builds a GoogleTest executable for the target and registers it with ctest. ctest runs it
# through scripts/wine-test: scripts/wine-run, the Wine runner with the project's own prefix, with
# the output passed on through a file, so that no Wine process the test starts holds ctest's pipe.
set(QOR_WINE_RUN "${CMAKE_SOURCE_DIR}/scripts/wine-run")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-test")
# The Wine prefix and display of this build folder's tests, handed to every test by ctest itself,
# so "ctest -R NAME" in a fresh shell runs in them too (wine-run makes the prefix and starts an Xvfb
# on the display when they are not there; a DISPLAY already set is used instead).
set(QOR_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "the Wine prefix the tests run in")
set(QOR_DISPLAY 77 CACHE STRING "the X display number of the tests' Xvfb when DISPLAY is not set")
file(WRITE "${CMAKE_BINARY_DIR}/QorTestEnvironment.cmake"
  "set(ENV{QOR_WINEPREFIX} \"${QOR_WINEPREFIX}\")\nset(ENV{QOR_DISPLAY} \"${QOR_DISPLAY}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/QorTestEnvironment.cmake")

function(qor_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;FIXTURES;ENV;LABELS;LOCKS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gmock gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    ENVIRONMENT "QOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};QOR_BINARY_DIR=${CMAKE_BINARY_DIR};QOR_PORT_BASE=${QOR_PORT_BASE};${T_ENV}")
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_LOCKS)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
