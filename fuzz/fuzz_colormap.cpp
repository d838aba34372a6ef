// data/colors.json: ColorMap::load and a save and load of what it read.
#include "fuzzsupport.h"

#include "colormap.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzSupport::path(QStringLiteral("data/colors.json"));
    FuzzSupport::writeFile(path, FuzzSupport::bytes(data, size));
    const QMap<QString, QColor> colors = ColorMap::load(path);
    if (colors.isEmpty())
        return 0;
    if (!ColorMap::save(colors, nullptr, path))
        FUZZ_FAIL();
    const QMap<QString, QColor> again = ColorMap::load(path);
    if (again.size() != colors.size())
        FUZZ_FAIL();
    for (auto it = colors.cbegin(); it != colors.cend(); ++it) {
        // Invalid colours are written as "#000000"; valid ones keep their red, green and blue.
        const QColor back = again.value(it.key());
        if (it.value().isValid() && back.rgb() != it.value().rgb())
            FUZZ_FAIL();
    }
    return 0;
}
