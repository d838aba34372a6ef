merovan_add_fuzzer(fuzz_macrofile SOURCES fuzz_macrofile.cpp fuzzsupport.cpp LIBS merovan_macro)
