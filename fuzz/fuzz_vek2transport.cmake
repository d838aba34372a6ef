merovan_add_fuzzer(fuzz_vek2transport SOURCES fuzz_vek2transport.cpp ptypeer.cpp fuzzsupport.cpp LIBS merovan_device)
