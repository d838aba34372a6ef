// File list answers: parseFileList on any payload.
#include "fuzzsupport.h"

#include "bleprotocol.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload = FuzzSupport::bytes(data, size);
    const BleProtocol::FileList list = BleProtocol::parseFileList(payload);
    // Every entry takes at least its eight fixed bytes.
    if (list.entries.size() * 8 > payload.size() || !list.error.isEmpty())
        FUZZ_FAIL();
    return 0;
}
