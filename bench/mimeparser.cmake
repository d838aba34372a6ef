merovan_add_bench(bench_mimeparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mimeparser.cpp ${CMAKE_CURRENT_LIST_DIR}/benchmemory.cpp LIBS merovan_mail)
