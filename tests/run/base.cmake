# Switches, instance numbers and the choice of run mode.
qor_add_test(NAME run_command_line_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CommandLineTest.cpp LIBS qor_run)

# The program folder's lock name.
qor_add_test(NAME run_folder_lock_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ProgramFolderLockTest.cpp LIBS qor_run)

# The program entry as a process: its lock, its exit code and what it leaves in the update log.
qor_add_test(NAME run_entry_process_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EntryProcessTest.cpp
  LIBS qor_platform qor_test_support ENV "QOR_EXE=$<TARGET_FILE:qorupd>" LOCKS qor_registry TIMEOUT 300)
add_dependencies(run_entry_process_tests qorupd)

# The exe is a 32-bit GUI program that starts with nothing of the cross toolchain beside it: no
# mingw run-time DLL among its imports.
add_test(NAME run_exe_form COMMAND sh -c
  "file -b \"$1\" | grep -q '^PE32 executable (GUI) Intel 80386' && ! i686-w64-mingw32-objdump -p \"$1\" | grep -iE 'DLL Name: *(libstdc|libgcc|libwinpthread|mingw)'"
  sh $<TARGET_FILE:qorupd>)
