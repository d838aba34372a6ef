// Legacy .zul files: the byte reader in both modes, and the conversion of what it accepts.
#include "fuzzsupport.h"

#include "bindataloader.h"
#include "legacyzulimporter.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Importer = LegacyZulImporter;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Importer::ParseResult full = Importer::parseZulData(bytes, QStringLiteral("in.zul"));
    const Importer::ParseResult headers = Importer::parseZulData(bytes, QStringLiteral("in.zul"), Importer::ReadMode::HeadersOnly);

    // Both modes make the same checks with the same results.
    if (full.ok != headers.ok || full.error != headers.error || full.totalSamples != headers.totalSamples
        || full.blocks.size() != headers.blocks.size() || full.header.toByteArray() != headers.header.toByteArray()
        || full.placeName != headers.placeName || full.channelName != headers.channelName
        || full.placeNumber != headers.placeNumber || full.channelCode != headers.channelCode
        || full.unitText != headers.unitText)
        FUZZ_FAIL();
    qint64 total = 0;
    for (qsizetype i = 0; i < full.blocks.size(); ++i) {
        const Importer::Block &a = full.blocks.at(i);
        const Importer::Block &b = headers.blocks.at(i);
        if (a.header != b.header || a.sampleCount != b.sampleCount || qsizetype(a.sampleCount) != a.samples.size()
            || !b.samples.isEmpty())
            FUZZ_FAIL();
        total += a.sampleCount;
    }
    if (total != full.totalSamples || full.ok != full.error.isEmpty())
        FUZZ_FAIL();
    if (!full.ok)
        return 0;

    const Importer::ConvertResult converted = Importer::convertToNativeFormat(full, FuzzSupport::path(QStringLiteral("P/ch")));
    bool anySamples = false;
    bool datesValid = true;
    for (const Importer::Block &b : full.blocks) {
        if (b.samples.isEmpty())
            continue;
        anySamples = true;
        datesValid = datesValid && decodeBcdDateTime(b.datum(), b.zeit()).isValid();
    }
    // Only missing samples or a bad reference date stop a conversion into a fresh folder.
    if (converted.ok != (anySamples && datesValid))
        FUZZ_FAIL();
    if (converted.ok) {
        // What the converter writes, the measurement loader reads.
        const BinDataLoader::Result loaded = BinDataLoader::loadBin(converted.binPath, {});
        if (!loaded.ok || loaded.times.isEmpty())
            FUZZ_FAIL();
    }
    FuzzSupport::clearWorkDir();
    return 0;
}
