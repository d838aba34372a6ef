merovan_add_fuzzer(fuzz_readframe SOURCES fuzz_readframe.cpp ptypeer.cpp fuzzsupport.cpp LIBS merovan_device)
