merovan_add_bench(bench_startup SOURCES bench_startup.cpp
  LIBS merovan_app merovan_resources Qt6::Widgets)
