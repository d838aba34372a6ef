/*
 * Cleans names through one helper, replaced(), which swaps characters of the chosen sets for
 * underscores one for one; the functions built on it differ in the sets they pass and in whether
 * they trim before or after. numberedFileName() stands apart: it builds a path without looking
 * whether that one is taken too.
 */
#include "filenames.h"

#include <QFileInfo>

namespace FileNames {

namespace {

enum Characters : unsigned {
    TheNine = 0x1,
    Separators = 0x2,
    Controls = 0x4,
    LineAndParagraphSeparators = 0x8,
};

QString replaced(QString text, unsigned characters)
{
    for (QChar &c : text) {
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\');
        const bool hit = ((characters & Separators) && separator)
                         || ((characters & TheNine) && (separator || QStringView(u":*?\"<>|").contains(c)))
                         || ((characters & Controls) && c.category() == QChar::Other_Control)
                         || ((characters & LineAndParagraphSeparators)
                             && (c == QChar::LineSeparator || c == QChar::ParagraphSeparator));
        if (hit)
            c = QLatin1Char('_');
    }
    return text;
}

} // namespace

QString numberedFileName(const QString &path, quint64 n)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // For /d/a.tar.gz and n = 2 this gives /d/a.tar_2.gz. The single arg() call keeps a %1 inside
    // a file name from being taken for a placeholder.
    return QStringLiteral("%1/%2_%3%4")
        .arg(info.absolutePath(), info.completeBaseName(), QString::number(n),
             suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString sanitizeFolderName(const QString &name)
{
    const QString out = replaced(name, Separators | Controls | LineAndParagraphSeparators).trimmed();
    // One character other than a dot is enough to keep the name; "" and ".." fall through, as they
    // would name the parent folder or none.
    for (const QChar c : out) {
        if (c != QLatin1Char('.'))
            return out;
    }
    return QStringLiteral("_");
}

QString folderSafeName(const QString &name)
{
    return replaced(name, TheNine | Controls);
}

QString sanitizedChannelFolderName(const QString &name)
{
    QString out = folderSafeName(name.trimmed());
    // One pass turns four spaces into two, so it repeats until no pair is left.
    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (out.isEmpty())
        out = QStringLiteral("Unnamed");
    return out;
}

QString sanitizedFolderNamePart(const QString &text)
{
    return replaced(text.trimmed(), TheNine);
}

QString safeName(QString text)
{
    // Trimming comes last, so a trailing line feed has already become "_" and stays.
    return replaced(std::move(text), TheNine | Controls).trimmed();
}

QString sanitizedFileName(QString name)
{
    return replaced(std::move(name), TheNine | Controls);
}

} // namespace FileNames
