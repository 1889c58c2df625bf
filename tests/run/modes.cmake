# Whole runs of the exe in enable and upgrade mode, with the member-service stand-ins and nginx.
qor_add_test(NAME run_whole_run_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WholeRunTest.cpp
  LIBS qor_run_test_support ENV "QOR_EXE=$<TARGET_FILE:qorupd>"
  FIXTURES servers LOCKS qor_registry TIMEOUT 600)
add_dependencies(run_whole_run_tests qorupd qor_standins)

# The end of the run against the prefix's registered list.
qor_add_test(NAME run_end_of_run_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EndOfRunTest.cpp
  LIBS qor_run qor_run_test_support LOCKS qor_registry)
