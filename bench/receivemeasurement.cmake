if(TARGET merovan_testsupport)
  merovan_add_bench(bench_receivemeasurement SOURCES bench_receivemeasurement.cpp
    LIBS merovan_operations merovan_testsupport)
endif()
