if(TARGET merovan_testsupport)
  merovan_add_bench(bench_measurementstream SOURCES bench_measurementstream.cpp benchmemory.cpp benchstreams.h
    LIBS merovan_device merovan_testsupport)
endif()
