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

QString ColorMap::filePath()
{
    return AppFolders::dataFile(QStringLiteral("colors.json"));
}

QMap<QString, QColor> ColorMap::load(const QString &path)
{
    QMap<QString, QColor> colors;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return colors;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return colors;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        colors.insert(it.key(), QColor::fromString(it.value().toString()));
    return colors;
}

bool ColorMap::save(const QMap<QString, QColor> &colors, QString *error, const QString &path)
{
    QJsonObject object;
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
    const quint32 seed[1] = {quint32(qHash(QStringView(folderKey), size_t(0)) & 0xffffffffu)};
    QRandomGenerator generator(seed, seed + 1);
    const int value = 120 + int(generator.bounded(136u));
    const int saturation = 150 + int(generator.bounded(106u));
    const int hue = int(generator.bounded(360u));
    return QColor::fromHsv(hue, saturation, value, 255);
}

bool ColorMap::mergeAndPrune(QMap<QString, QColor> &colors, const QString &projectKey,
                             const QMap<QString, QColor> &newColors, const QSet<QString> &seenFiles,
                             const QSet<QString> &seenFolders)
{
    bool changed = false;
    for (auto it = newColors.cbegin(); it != newColors.cend(); ++it) {
        if (!colors.contains(it.key())) {
            colors.insert(it.key(), it.value());
            changed = true;
        }
    }
    if (projectKey.isEmpty())
        return changed;

    const QString prefix = projectKey + QLatin1Char('/');
    QHash<QString, QStringList> listings;
    const QStringList keys = colors.keys();
    for (const QString &key : keys) {
        if (key != projectKey && !key.startsWith(prefix))
            continue;
        if (seenFiles.contains(key) || seenFolders.contains(key))
            continue;
        // Keys are lower case; the folder on disk may have capitals.
        if (!ProjectPaths::resolvePathIgnoringCase(key, &listings).isEmpty())
            continue;
        colors.remove(key);
        changed = true;
    }
    return changed;
}
