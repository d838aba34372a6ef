if(TARGET merovan_testsupport)
  merovan_add_bench(bench_macrorun SOURCES bench_macrorun.cpp
    LIBS merovan_macro merovan_operations merovan_testsupport)
endif()
