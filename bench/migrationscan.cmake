merovan_add_bench(bench_migrationscan SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_migrationscan.cpp
  LIBS merovan_migration_ui merovan_testsupport Qt6::Widgets)
