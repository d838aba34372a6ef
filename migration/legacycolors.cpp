/*
 * Turns a channel's entry in a colour file into a QColor: the reader maps keys to indexes, the key
 * builder gives the form of key to look up there, and the palette function resolves the index.
 */
#include "legacycolors.h"

#include <QFile>
#include <QTextStream>

QColor colorForLegacyIndex(int index)
{
    static constexpr int kPalette[16][3] = {
        {255, 0, 0},    {0, 255, 0},    {0, 0, 255},    {96, 96, 96},    {127, 0, 0},   {0, 127, 0},
        {0, 0, 127},    {192, 192, 192}, {192, 96, 96}, {96, 192, 96},   {96, 0, 192},  {192, 192, 0},
        {255, 0, 255},  {128, 160, 128}, {0, 255, 255}, {255, 128, 64},
    };
    // The mask keeps the subscript within 0 to 15: 17 gives 1, green, and -1 gives 15.
    const int *rgb = kPalette[index & 0xF];
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QString legacyChannelColorKey(const QString &placeNumber, const QString &channelCode)
{
    return QStringLiteral("%1#Kanal#%2").arg(placeNumber, channelCode);
}

QMap<QString, int> readLegacyChannelColors(const QString &filePath)
{
    QMap<QString, int> entries;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('_')))
            continue;
        // The last "=" splits the line, so a key may hold one itself: "a=b=3" stores 3 under
        // "a=b".
        const qsizetype eq = trimmed.lastIndexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        bool ok = false;
        const int value = trimmed.mid(eq + 1).trimmed().toInt(&ok, 10);
        if (!ok)
            continue;
        entries.insert(trimmed.left(eq).trimmed(), value);
    }
    return entries;
}
