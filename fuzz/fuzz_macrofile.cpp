// Macro files: both forms of the reader, and what it accepts saves and reads back alike.
#include "fuzzsupport.h"

#include "macrofile.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const MacroFile::ReadResult result = MacroFile::fromBytes(FuzzSupport::bytes(data, size));
    if (!result.ok) {
        // A refused input must leave nothing behind: no steps and a dropped count of zero.
        if (!result.steps.isEmpty() || result.dropped != 0)
            FUZZ_FAIL();
        return 0;
    }
    // The first read may have dropped steps, which is allowed; the second reads the writer's own
    // bytes, so it must succeed, drop none and keep the count.
    const MacroFile::ReadResult again = MacroFile::fromBytes(MacroFile::toBytes(result.steps));
    if (!again.ok || again.dropped != 0 || again.steps.size() != result.steps.size())
        FUZZ_FAIL();
    // The sizes matched above, so one index is valid in both lists.
    for (qsizetype i = 0; i < again.steps.size(); ++i) {
        if (again.steps[i].commandId != result.steps[i].commandId
            || again.steps[i].allChannels != result.steps[i].allChannels
            || again.steps[i].channel != result.steps[i].channel)
            FUZZ_FAIL();
    }
    return 0;
}
