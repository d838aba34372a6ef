/*
 * Builds the text report of an import run in memory and hands it to AtomicFile in one piece. The
 * counters come first; a tab-separated table follows only when there are rows. The counters are
 * printed as given and aren't compared with the rows.
 */
#include "vekimportreport.h"

#include "applogger.h"
#include "atomicfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStringList>

QString writeVekImportReport(const VekImportStats &stats, const QList<VekImportReportEntry> &rows, QString *error)
{
    const QString folder = AppLogger::logDirectory();
    const QString path = QDir(folder).filePath(
        QStringLiteral("vek-import-report-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));

    QStringList lines;
    // Ten fixed lines plus the blank line, heading and column header of the details make 13.
    lines.reserve(13 + rows.size());
    // The clock is read again for the Created line, so it can be slightly later than the time in
    // the file name.
    lines << QCoreApplication::translate("VekImportReport", "Merovan VEK import report")
          << QCoreApplication::translate("VekImportReport", "Created: %1").arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)) << QString()
          << QCoreApplication::translate("VekImportReport", "Imported: %1").arg(stats.imported) << QCoreApplication::translate("VekImportReport", "Updated existing: %1").arg(stats.updatedExisting)
          << QCoreApplication::translate("VekImportReport", "Skipped unsupported: %1").arg(stats.skippedUnsupported)
          << QCoreApplication::translate("VekImportReport", "Legacy format not imported: %1").arg(stats.legacy) << QCoreApplication::translate("VekImportReport", "Empty files: %1").arg(stats.empty)
          << QCoreApplication::translate("VekImportReport", "Errors: %1").arg(stats.errors) << QCoreApplication::translate("VekImportReport", "Canceled: %1").arg(stats.canceled ? QCoreApplication::translate("VekImportReport", "yes") : QCoreApplication::translate("VekImportReport", "no"));
    if (!rows.isEmpty()) {
        lines << QString() << QCoreApplication::translate("VekImportReport", "Details") << QCoreApplication::translate("VekImportReport", "Category\tFile\tDetail");
        for (const VekImportReportEntry &row : rows) {
            lines << row.category + QLatin1Char('\t') + QDir::toNativeSeparators(row.file) + QLatin1Char('\t')
                         + row.detail;
        }
    }
    // The text is UTF-8 whatever the locale, and the last line ends with a newline too.
    QByteArray text;
    for (const QString &line : std::as_const(lines)) {
        text += line.toUtf8();
        text += '\n';
    }

    const AtomicFile::Result written = AtomicFile::write(path, text);
    if (!written) {
        // The caller may pass a null error; the empty path alone then signals the failure.
        if (error)
            *error = written.error;
        return QString();
    }
    return path;
}
