merovan_add_bench(bench_projectscan SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_projectscan.cpp
  LIBS merovan_project merovan_testsupport Qt6::Widgets)
