if(TARGET merovan_testsupport)
  merovan_add_bench(bench_csvexport SOURCES bench_csvexport.cpp benchmemory.cpp
    LIBS merovan_import merovan_testsupport)
endif()
