merovan_add_bench(bench_parameterstable SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_parameterstable.cpp
  LIBS merovan_table_ui merovan_testsupport Qt6::Widgets)
