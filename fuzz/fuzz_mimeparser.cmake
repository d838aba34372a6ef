merovan_add_fuzzer(fuzz_mimeparser SOURCES fuzz_mimeparser.cpp fuzzsupport.cpp LIBS merovan_mail)
