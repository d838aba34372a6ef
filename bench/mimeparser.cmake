merovan_add_bench(bench_mimeparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mimeparser.cpp LIBS merovan_mail)
