merovan_add_fuzzer(fuzz_vek2transport SOURCES fuzz_vek2transport.cpp scriptedline.cpp linescript.cpp fuzzsupport.cpp LIBS merovan_device)
# The same exchanges over a pseudo-terminal and the serial port: slower, kept for the real line.
merovan_add_fuzzer(fuzz_ptytransport SOURCES fuzz_vek2transport.cpp ptypeer.cpp linescript.cpp fuzzsupport.cpp LIBS merovan_device)
target_compile_definitions(fuzz_ptytransport PRIVATE MEROVAN_FUZZ_ON_PTY)
