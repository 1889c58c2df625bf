# Whole runs against an update server on https: nginx with TLS and the test root trusted in the
# prefix (fixture "tls"), directly and through the HTTP proxy.
qor_add_test(NAME run_tls_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TlsRunTest.cpp
  LIBS qor_run_test_support qor_test_support qor_transfer_test_support ENV "QOR_EXE=$<TARGET_FILE:qorupd>"
  FIXTURES servers tls LOCKS qor_registry TIMEOUT 600)
add_dependencies(run_tls_tests qorupd qor_standins)
