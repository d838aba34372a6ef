#pragma once

#include "legacyzulimporter.h"

#include <QString>

// One legacy measurement file found by the scan and attributed to one project.
struct ScannedZulFile
{
    QString path;
    LegacyZulImporter::ParseResult parse;
    bool selected = true;
    int projectIndex = -1;
};
