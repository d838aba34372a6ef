merovan_add_bench(bench_migrationrun SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_migrationrun.cpp
  LIBS merovan_migration_ui merovan_testsupport Qt6::Widgets)
