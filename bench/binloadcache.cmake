if(TARGET merovan_testsupport)
  merovan_add_bench(bench_binloadcache SOURCES bench_binloadcache.cpp benchstreams.h
    LIBS merovan_device merovan_testsupport)
endif()
