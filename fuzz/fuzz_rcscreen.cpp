// Remote-control screens from the device: parseRcScreen on any payload.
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
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
    if (payload.isEmpty() != (screen.error == QLatin1String("Empty RC screen data")))
        FUZZ_FAIL();
    qsizetype bodies = 0;
    for (const BleProtocol::RcObject &o : screen.objects)
        bodies += o.body.size() + 3;
    // Objects lie back to back inside the payload.
    if (bodies > payload.size())
        FUZZ_FAIL();
    return 0;
}
