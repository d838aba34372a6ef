merovan_add_bench(bench_processstart SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_processstart.cpp LIBS Qt6::Core)
target_compile_definitions(bench_processstart PRIVATE MEROVAN_EXECUTABLE="$<TARGET_FILE:merovan>")
add_dependencies(bench_processstart merovan)
