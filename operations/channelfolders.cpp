#include "channelfolders.h"

#include "projectpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QRegularExpression &forbiddenCharacters()
{
    static const QRegularExpression re(QStringLiteral(R"([\\/:*?"<>|])"));
    return re;
}

} // namespace

QString folderSafeName(const QString &name)
{
    QString out = name;
    out.replace(forbiddenCharacters(), QStringLiteral("_"));
    out.replace(QLatin1Char('\n'), QLatin1Char('_'));
    out.replace(QLatin1Char('\r'), QLatin1Char('_'));
    return out;
}

QString sanitizedChannelFolderName(const QString &name)
{
    QString out = folderSafeName(name.trimmed());
    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (out.isEmpty())
        out = QStringLiteral("Unnamed");
    return out;
}

QString findExistingChannelFolder(const QString &deviceFolder, const QString &channelNumber)
{
    return ProjectPaths::findChannelFolder(deviceFolder, channelNumber);
}
