merovan_add_bench(bench_mailsync SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mailsync.cpp LIBS merovan_mail merovan_testsupport)
