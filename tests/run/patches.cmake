# Delta updates through the exe with the stand-in host and nginx: patches taken, and every way a
# patch can fail falling back to the full file.
qor_add_test(NAME run_patch_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PatchRunTest.cpp
  LIBS qor_run_test_support qor_publisher qor_index qor_patch qor_ini qor_manifest qor_transfer
  ENV "QOR_EXE=$<TARGET_FILE:qorupd>" FIXTURES servers LOCKS qor_registry TIMEOUT 600)
add_dependencies(run_patch_tests qorupd qor_standins)
