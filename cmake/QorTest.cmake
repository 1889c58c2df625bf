# qor_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [FIXTURES <fixtures...>]
#              [TIMEOUT <seconds>] [ENV <VAR=value...>] [LABELS <labels...>] [LOCKS <names...>])
# LOCKS: ctest resource locks, for tests that share one piece of machine state (for example the
# prefix's HKCU\Software\Velmora\Qor key: lock "qor_registry").
# Builds a GoogleTest executable for the target and registers it with ctest. ctest runs it
# through scripts/wine-run, the Wine runner with the project's own prefix.
set(QOR_WINE_RUN "${CMAKE_SOURCE_DIR}/scripts/wine-run")
set(CMAKE_CROSSCOMPILING_EMULATOR "${QOR_WINE_RUN}")

function(qor_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;FIXTURES;ENV;LABELS;LOCKS" ${ARGN})
  # While several people edit one tree, a test whose sources are not written yet can be skipped
  # instead of failing the whole configure (off by default: CI must see every test).
  if(QOR_SKIP_INCOMPLETE_TESTS)
    foreach(src ${T_SOURCES})
      if(NOT IS_ABSOLUTE "${src}")
        set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
      endif()
      if(NOT EXISTS "${src}")
        message(WARNING "skipping ${T_NAME}: ${src} is missing")
        return()
      endif()
    endforeach()
  endif()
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
