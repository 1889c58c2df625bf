# Whole runs of the exe with its dialog on the display, driven by real input; screenshots of the
# dialog land in <build>/show-shots. Replacing files queues aside copies for removal at restart,
# hence the pending-renames lock.

# An installer that runs for a while, signed by the test maker (fixture "signing") at test time.
add_executable(show_slow_setup WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/SlowSetup.cpp)
target_link_options(show_slow_setup PRIVATE -municode)
set(_qor_show_ca "${CMAKE_BINARY_DIR}/signing/ca")
add_test(NAME run_show_sign_setup
  COMMAND bash -c "mkdir -p \"$1\" && rm -f \"$1/setup.exe\" && osslsigncode sign -h sha256 -certs \"$2/maker.chain.pem\" -key \"$2/maker.key\" -in \"$3\" -out \"$1/setup.exe\" >/dev/null"
    sign "${CMAKE_BINARY_DIR}/show-signed" "${_qor_show_ca}" "$<TARGET_FILE:show_slow_setup>")
set_tests_properties(run_show_sign_setup PROPERTIES FIXTURES_REQUIRED signing FIXTURES_SETUP show_setup)

qor_add_test(NAME run_show_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShowRunTest.cpp
  LIBS qor_run_test_support qor_platform qor_test_support ENV "QOR_EXE=$<TARGET_FILE:qorupd>"
  FIXTURES servers signing show_setup LOCKS qor_registry qor_display qor_pending_renames TIMEOUT 900)
add_dependencies(run_show_tests qorupd qor_standins show_slow_setup qor_signing_fixtures)
