merovan_add_fuzzer(fuzz_binparser SOURCES fuzz_binparser.cpp fuzzsupport.cpp LIBS merovan_device)
