merovan_add_fuzzer(fuzz_colormap SOURCES fuzz_colormap.cpp fuzzsupport.cpp LIBS merovan_project)
