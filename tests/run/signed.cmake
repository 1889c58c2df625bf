# Signed channels through the exe with the stand-in host and nginx: every attack on a signed
# channel refused with its code, and the positive paths.
qor_add_test(NAME run_signed_channel_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SignedChannelRunTest.cpp
  LIBS qor_run_test_support qor_faults_test_support qor_publisher qor_manifest qor_transfer ENV "QOR_EXE=$<TARGET_FILE:qorupd>"
  FIXTURES servers LOCKS qor_registry TIMEOUT 600)
add_dependencies(run_signed_channel_tests qorupd qor_standins)
target_compile_definitions(run_signed_channel_tests PRIVATE QOR_ENGINE_FIXTURES="${CMAKE_BINARY_DIR}/tests/engine/fixtures"
                                                            QOR_QORPUB_EXE="$<TARGET_FILE:qorpub>")
