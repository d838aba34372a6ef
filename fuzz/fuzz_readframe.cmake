merovan_add_fuzzer(fuzz_readframe SOURCES fuzz_readframe.cpp scriptedline.cpp linescript.cpp fuzzsupport.cpp LIBS merovan_device)
