#include "vekimportreport.h"

#include "applogger.h"
#include "atomicfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStringList>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("VekImportReport", text);
}

} // namespace

QString writeVekImportReport(const VekImportStats &stats, const QList<VekImportReportEntry> &rows, QString *error)
{
    const QString folder = AppLogger::logDirectory();
    const QString path = QDir(folder).filePath(
        QStringLiteral("vek-import-report-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));

    QStringList lines;
    lines.reserve(13 + rows.size());
    lines << tr("Merovan VEK import report")
          << tr("Created: %1").arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)) << QString()
          << tr("Imported: %1").arg(stats.imported) << tr("Updated existing: %1").arg(stats.updatedExisting)
          << tr("Skipped unsupported: %1").arg(stats.skippedUnsupported)
          << tr("Legacy format not imported: %1").arg(stats.legacy) << tr("Empty files: %1").arg(stats.empty)
          << tr("Errors: %1").arg(stats.errors) << tr("Canceled: %1").arg(stats.canceled ? tr("yes") : tr("no"));
    if (!rows.isEmpty()) {
        lines << QString() << tr("Details") << tr("Category\tFile\tDetail");
        for (const VekImportReportEntry &row : rows) {
            lines << row.category + QLatin1Char('\t') + QDir::toNativeSeparators(row.file) + QLatin1Char('\t')
                         + row.detail;
        }
    }
    QByteArray text;
    for (const QString &line : std::as_const(lines)) {
        text += line.toUtf8();
        text += '\n';
    }

    const AtomicFile::Result written = AtomicFile::write(path, text);
    if (!written) {
        if (error)
            *error = written.error;
        return QString();
    }
    return path;
}
