# Whole runs of the exe with its dialog on the display, driven by real input; screenshots of the
# dialog land in <build>/show-shots.
qor_add_test(NAME run_show_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShowRunTest.cpp
  LIBS qor_publisher gdiplus ole32 ENV "QOR_EXE=$<TARGET_FILE:qorupd>"
  FIXTURES servers LOCKS qor_registry TIMEOUT 900)
add_dependencies(run_show_tests qorupd qor_standins)
