/*
 * Keeps a map of keys to colours in a JSON file and picks new colours that stand apart from those
 * in use. load and save move the map to and from disk; mergeAndPrune adds and drops entries and
 * can record them in Changes, which reapply repeats on another copy of the map. New colours come
 * from a fixed palette compared in Lab space: Spread holds, per palette entry, the gap to the
 * nearest used colour, and generateColor breaks ties by key.
 */
#include "colormap.h"

#include "appfolders.h"
#include "atomicfile.h"
#include "projectpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

QString ColorMap::filePath()
{
    return AppFolders::dataFile(QStringLiteral("colors.json"));
}

QMap<QString, QColor> ColorMap::load(const QString &path)
{
    QMap<QString, QColor> colors;
    QFile file(path);
    // A file that cannot be opened and one that holds no JSON object both give an empty map, so
    // the caller cannot tell them apart.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return colors;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return colors;
    const QJsonObject object = document.object();
    // Text that names no colour is stored as an invalid QColor under its key; farthestColor leaves
    // such entries out.
    for (auto it = object.begin(); it != object.end(); ++it)
        colors.insert(it.key(), QColor::fromString(it.value().toString()));
    return colors;
}

bool ColorMap::save(const QMap<QString, QColor> &colors, QString *error, const QString &path)
{
    QJsonObject object;
    // Colours are written as #rrggbb, so alpha is not kept.
    for (auto it = colors.cbegin(); it != colors.cend(); ++it)
        object.insert(it.key(), it.value().name(QColor::HexRgb));
    AtomicFile::Options options;
    options.createFolder = true;
    const AtomicFile::Result result
        = AtomicFile::write(path, QJsonDocument(object).toJson(QJsonDocument::Indented), options);
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}

QColor ColorMap::generateColor(const QString &folderKey)
{
    // The key's hash, taken with a fixed seed, is the generator's only input, so repeated calls
    // with one key agree.
    const quint32 seed[1] = {quint32(qHash(QStringView(folderKey), size_t(0)) & 0xffffffffu)};
    QRandomGenerator generator(seed, seed + 1);
    // bounded(136) yields 0 to 135, so value lies in 120 to 255 and saturation in 150 to 255,
    // which avoids dark and pale colours. All three draws share one generator; swapping them would
    // give keys other colours.
    const int value = 120 + int(generator.bounded(136u));
    const int saturation = 150 + int(generator.bounded(106u));
    const int hue = int(generator.bounded(360u));
    return QColor::fromHsv(hue, saturation, value, 255);
}


// Lab is used because straight-line distance in it roughly follows how different two colours look,
// which RGB distance does not. The channels are made linear, mixed to XYZ relative to white, then
// passed through a cube root with a straight piece near black. White comes out at about L 100, a
// 0, b 0.
ColorMap::Lab ColorMap::toLab(const QColor &colour)
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double r = linear(colour.redF());
    const double g = linear(colour.greenF());
    const double b = linear(colour.blueF());
    // sRGB to XYZ, D65 white.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

namespace {

double apart(const ColorMap::Lab &p, const ColorMap::Lab &q)
{
    return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b);
}

} // namespace

const QList<QColor> &ColorMap::palette()
{
    // Twelve hues, each strong and dark; no greys, no white. A light hue (yellow, green, cyan)
    // is darkened until it stands out on the white plot by 3:1 at least.
    static const QList<QColor> colours = [] {
        auto onWhite = [](int hue, int saturation, int value) {
            QColor colour = QColor::fromHsv(hue, saturation, value);
            // Lowering the value darkens the colour while hue and saturation stay; the test for
            // zero ends the loop in any case.
            while (contrastOnWhite(colour) < 3.0 && value > 0)
                colour = QColor::fromHsv(hue, saturation, value -= 5);
            return colour;
        };
        QList<QColor> list;
        for (int hue = 0; hue < 360; hue += 30)
            list.append(onWhite(hue, 230, 215));
        // The dark hues start at 15 and so fall midway between the strong ones at 0, 30, 60 and
        // on; no hue occurs in both sets.
        for (int hue = 15; hue < 360; hue += 30)
            list.append(onWhite(hue, 255, 130));
        return list;
    }();
    return colours;
}

double ColorMap::contrastOnWhite(const QColor &colour)
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance
        = 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    // The contrast ratio of WCAG with white as the lighter colour: black gives 1.05 / 0.05 = 21,
    // white gives 1.
    return 1.05 / (luminance + 0.05);
}

double ColorMap::distance(const QColor &a, const QColor &b)
{
    return apart(toLab(a), toLab(b));
}

QColor ColorMap::farthestColor(const QList<QColor> &used, const QString &folderKey)
{
    QList<Lab> usedLab;
    usedLab.reserve(used.size());
    for (const QColor &colour : used) {
        if (colour.isValid())
            usedLab.append(toLab(colour));
    }
    return farthestColor(usedLab, folderKey);
}

namespace {

const QList<ColorMap::Lab> &paletteLab()
{
    // Converted once, in the order of palette(). Spread depends on that order, as one index serves
    // the gaps, the Lab values and the colours.
    static const QList<ColorMap::Lab> list = [] {
        QList<ColorMap::Lab> labs;
        for (const QColor &colour : ColorMap::palette())
            labs.append(ColorMap::toLab(colour));
        return labs;
    }();
    return list;
}

} // namespace

QColor ColorMap::farthestColor(const QList<Lab> &used, const QString &folderKey)
{
    Spread spread;
    for (const Lab &colour : used)
        spread.use(colour);
    return spread.farthest(folderKey);
}

// With no colour used yet, all gaps are equally large, so the key alone decides the first pick.
ColorMap::Spread::Spread()
    : m_gaps(paletteLab().size(), std::numeric_limits<double>::max())
{
}

void ColorMap::Spread::use(const Lab &colour)
{
    const QList<Lab> &palette = paletteLab();
    // Keeping the minimum makes each gap the distance to the nearest used colour, whatever the
    // order of the calls.
    for (qsizetype i = 0; i < palette.size(); ++i)
        m_gaps[i] = std::min(m_gaps.at(i), apart(palette.at(i), colour));
}

// Picks the palette entry whose nearest used colour is farthest away. With gaps 20, 35 and 35, the
// last two tie and the one closer to the key's generated colour wins. The pick does not count as
// used until it is passed to use().
QColor ColorMap::Spread::farthest(const QString &folderKey) const
{
    const QList<Lab> &palette = paletteLab();
    const Lab seeded = toLab(generateColor(folderKey));
    qsizetype best = 0;
    // Below any real gap, so the first entry is taken as the starting best.
    double bestGap = -1.0;
    double bestNearness = std::numeric_limits<double>::max();
    for (qsizetype i = 0; i < palette.size(); ++i) {
        const double gap = m_gaps.at(i);
        const double nearness = apart(palette.at(i), seeded);
        // Gaps within a hair count as equal, so that the seed decides between them.
        if (gap > bestGap + 1e-9 || (std::abs(gap - bestGap) <= 1e-9 && nearness < bestNearness)) {
            best = i;
            bestGap = gap;
            bestNearness = nearness;
        }
    }
    return ColorMap::palette().at(best);
}

bool ColorMap::mergeAndPrune(QMap<QString, QColor> &colors, const QString &projectKey,
                             const QMap<QString, QColor> &newColors, const QSet<QString> &seenFiles,
                             const QSet<QString> &seenFolders, Changes *changes)
{
    bool changed = false;
    for (auto it = newColors.cbegin(); it != newColors.cend(); ++it) {
        // A colour already stored wins over a new one, so known keys keep their colour.
        if (!colors.contains(it.key())) {
            colors.insert(it.key(), it.value());
            changed = true;
            if (changes) {
                changes->added.insert(it.key(), it.value());
                // A key is kept in only one of added and removed, with the latest action winning;
                // pruning below does the same the other way round.
                changes->removed.remove(it.key());
            }
        }
    }
    // Without a project key there is no range to prune, but the additions above still count.
    if (projectKey.isEmpty())
        return changed;

    // The project's keys lie together in the ordered map, from the project's own key on.
    const QString prefix = projectKey + QLatin1Char('/');
    QHash<QString, QStringList> listings;
    QStringList gone;
    // The loop goes by the key without a slash because siblings sort in between: "a/b-old" comes
    // after "a/b" but before "a/b/c". Such a sibling has to be skipped, not end the loop.
    for (auto it = colors.lowerBound(projectKey); it != colors.cend() && it.key().startsWith(projectKey); ++it) {
        const QString &key = it.key();
        if (key != projectKey && !key.startsWith(prefix))
            continue;
        if (seenFiles.contains(key) || seenFolders.contains(key))
            continue;
        // A stored key the scan did not meet: look on disk, where the folder may have capitals.
        if (!ProjectPaths::findOnDiskIgnoringCase(key, &listings).isEmpty())
            continue;
        gone.append(key);
    }
    // Removal waits until the walk is over, since removing the current entry would invalidate the
    // iterator.
    for (const QString &key : std::as_const(gone)) {
        colors.remove(key);
        if (changes) {
            changes->added.remove(key);
            changes->removed.insert(key);
        }
    }
    return changed || !gone.isEmpty();
}

void ColorMap::reapply(QMap<QString, QColor> &colors, const Changes &changes)
{
    // As in mergeAndPrune, a colour the map already has stays. Removals apply regardless of the
    // stored colour.
    for (auto it = changes.added.cbegin(); it != changes.added.cend(); ++it) {
        if (!colors.contains(it.key()))
            colors.insert(it.key(), it.value());
    }
    for (const QString &key : changes.removed)
        colors.remove(key);
}
