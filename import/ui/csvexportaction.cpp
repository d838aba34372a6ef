/*
 * Takes the export options from a dialog, collects the tree's BIN files and has CsvExporter write
 * them. The estimated row count serves three ends: the question before a large export, the scale
 * of the progress bar and the total in its label. The exporter reports back through a callback
 * whose return value carries the user's cancel, and its result text selects the closing message.
 */
#include "csvexportaction.h"

#include "csvexporter.h"
#include "dialogplacement.h"
#include "exportcsvdialog.h"
#include "projecttreemanager.h"
#include "prompts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProgressDialog>

namespace {

// Scales row counts into the progress dialog's int range.
struct RowScale
{
    // Up to 1000000 rows the divisor is 1. Beyond that the scaled total stays below 1000000:
    // 25000000 rows give the divisor 26 and a maximum of 961538.
    explicit RowScale(qint64 total)
        : divisor(total > 1000000 ? total / 1000000 + 1 : 1)
    {
    }
    int operator()(qint64 rows) const { return int(rows / divisor); }
    qint64 divisor;
};

} // namespace

void CsvExportAction::run(QWidget *parent, const ProjectTreeManager *tree, Prompts &prompts)
{
    ExportCsvDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ExportCsvDialog::Options options = dialog.options();
    QStringList files;
    // Without a tree the list stays empty and ends in the warning below.
    if (tree)
        files = options.allReadouts == 1 ? tree->getAllBinFiles() : tree->getCheckedBinFiles();
    const QString title = QCoreApplication::translate("CsvExportAction", "Export CSV");
    if (files.isEmpty()) {
        prompts.warning(title, QCoreApplication::translate("CsvExportAction", "No BIN files found for export."));
        return;
    }

    const qint64 estimate = CsvExporter::estimateRows(files, options);
    if (estimate > kRowsAskedAbout) {
        const QString text = QCoreApplication::translate("CsvExportAction", "The export will write %1 rows. Continue?").arg(QLocale().toString(estimate));
        // No is the default button, so a hasty Enter does not start a huge export.
        if (prompts.question(title, text, Prompts::Buttons(Prompts::Yes) | Prompts::No, Prompts::No) != Prompts::Yes)
            return;
    }

    QString result;
    qint64 leftOut = 0;
    {
        QProgressDialog progress(parent);
        progress.setWindowTitle(title);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        // Without these two settings the dialog would reset and hide itself on reaching its
        // maximum, which can happen before the export returns, since the maximum rests on an
        // estimate.
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        const RowScale scale(estimate);
        // At least 1, because a range of 0 to 0 would turn the bar into a busy indicator.
        progress.setRange(0, qMax(1, scale(estimate)));
        const QString label = QCoreApplication::translate("CsvExportAction", "Rows written: %1 of %2");
        const QString total = QLocale().toString(estimate);
        progress.setLabelText(label.arg(QLocale().toString(0), total));
        DialogPlacement::centreOverParent(&progress);
        progress.setValue(0);
        // Returning false from the callback tells the exporter that the user has canceled. The bar
        // value is capped because more rows than estimated may be written.
        result = CsvExporter::exportReadouts(files, options, [&](qint64 rows) {
            progress.setLabelText(label.arg(QLocale().toString(rows), total));
            // A modal progress dialog processes events here, which lets Cancel be pressed.
            progress.setValue(qMin(progress.maximum(), scale(rows)));
            return !progress.wasCanceled();
        }, &leftOut);
    }

    const QString leftOutLine = QCoreApplication::translate("CsvExportAction", "Points after the year 9999 left out: %1")
                                    .arg(QLocale().toString(leftOut));
    // The result is a text: the canceled text, an error message, or empty for success. The
    // canceled text must be tested first, or it would be shown as an error.
    if (result == CsvExporter::canceledText())
        prompts.information(title, QCoreApplication::translate("CsvExportAction", "Export canceled."));
    else if (!result.isEmpty())
        prompts.warning(title, leftOut > 0 ? result + QLatin1Char('\n') + leftOutLine : result);
    else if (leftOut > 0)
        prompts.information(title, QCoreApplication::translate("CsvExportAction", "Export finished successfully.") + QLatin1Char('\n')
                                       + leftOutLine);
    else
        prompts.information(title, QCoreApplication::translate("CsvExportAction", "Export finished successfully."));
}
