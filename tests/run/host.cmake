# Module records, feature descriptions and host reports. The stand-ins stay in their own build
# folder; this folder holds neither member-service library, which the no-host test relies on.
qor_add_test(NAME run_module_records_tests SOURCES ModuleRecordsTest.cpp
  LIBS qor_run qor_platform LOCKS qor_registry)
qor_add_test(NAME run_module_description_tests SOURCES ModuleDescriptionTest.cpp
  LIBS qor_run qor_host qor_standins_support)
qor_add_test(NAME run_host_reports_tests SOURCES HostReportsTest.cpp
  LIBS qor_run qor_standins_support TIMEOUT 120)
qor_add_test(NAME run_no_host_tests SOURCES NoHostTest.cpp LIBS qor_run qor_host)
qor_add_test(NAME run_host_search_order_tests SOURCES HostSearchOrderTest.cpp
  LIBS qor_run qor_host qor_standins_support)
foreach(t run_module_description_tests run_host_reports_tests run_host_search_order_tests)
  add_dependencies(${t} qor_standins)
endforeach()
