// Measurement files: BinParser::parseFile, the statistics parser of the import.
#include "fuzzsupport.h"

#include "binparser.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = FuzzSupport::bytes(data, size);
    const QString path = FuzzSupport::path(QStringLiteral("Data - 01-02-2024_10-00-00.bin"));
    FuzzSupport::writeFile(path, content);
    const BinSummary summary = BinParser::parseFile(path);
    // The file reader and the in-memory parser must agree.
    const BinSummary direct = BinParser::parse(content);
    if (summary.found != direct.found || summary.pointCount != direct.pointCount)
        FUZZ_FAIL();
    if (!summary.found && summary.pointCount != 0)
        FUZZ_FAIL();
    return 0;
}
