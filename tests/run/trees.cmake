# Hand-written index trees that once broke the engine, through the exe with the stand-ins and nginx.
qor_add_test(NAME run_index_tree_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/IndexTreeRunTest.cpp
  LIBS qor_run_test_support qor_faults_test_support ENV "QOR_EXE=$<TARGET_FILE:qorupd>"
  FIXTURES servers LOCKS qor_registry TIMEOUT 600)
add_dependencies(run_index_tree_tests qorupd qor_standins)
# The engine tests' helpers (hand-made trees, program-folder snapshots) name these.
target_compile_definitions(run_index_tree_tests PRIVATE QOR_ENGINE_FIXTURES="${CMAKE_BINARY_DIR}/tests/engine/fixtures"
                                                        QOR_QORPUB_EXE="$<TARGET_FILE:qorpub>")
# Server folders every client can fetch: qorpub.exe publishes and verifies, the exe fetches from nginx.
qor_add_test(NAME run_server_names_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ServerNamesRunTest.cpp
  LIBS qor_run_test_support qor_transfer ENV "QOR_EXE=$<TARGET_FILE:qorupd>"
  FIXTURES servers LOCKS qor_registry TIMEOUT 600)
add_dependencies(run_server_names_tests qorupd qor_standins qorpub)
target_compile_definitions(run_server_names_tests PRIVATE QOR_QORPUB_EXE="$<TARGET_FILE:qorpub>")
