if(TARGET merovan_testsupport)
  merovan_add_bench(bench_vekimport SOURCES bench_vekimport.cpp LIBS merovan_import merovan_testsupport)
endif()
