merovan_add_fuzzer(fuzz_treecacheload SOURCES fuzz_treecacheload.cpp fuzzsupport.cpp LIBS merovan_project Qt6::Gui)
