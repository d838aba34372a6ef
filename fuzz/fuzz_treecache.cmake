merovan_add_fuzzer(fuzz_treecache SOURCES fuzz_treecache.cpp fuzzsupport.cpp LIBS merovan_project Qt6::Gui)
