/*
 * Shows the outcome of the migration and saves it as a text log. Everything comes from the
 * wizard's stats, which must be final before the page is entered, as initializePage reads them
 * once. It fills the label and the tree, then calls writeLog, which sets logFilePath and decides
 * whether the log button is enabled, and last emits migrationCompleted. openLog later uses the
 * stored path.
 */
#include "summarypage.h"

#include "applogger.h"
#include "atomicfile.h"
#include "migrationwizard.h"
#include "treecolumnfit.h"
#include "plaintext.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

SummaryPage::SummaryPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Migration Complete"));
    summaryLabel = new QLabel(this);
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    detailsTree = new QTreeWidget(this);
    detailsTree->setObjectName(QStringLiteral("detailsTree"));
    detailsTree->setColumnCount(3);
    detailsTree->setHeaderLabels({tr("Category"), tr("Item"), tr("Details")});
    detailsTree->setColumnWidth(0, 180);
    detailsTree->setColumnWidth(1, 320);
    detailsFit = TreeColumnFit::attach(detailsTree);
    openLogButton = new QPushButton(tr("Open Migration Log"), this);
    openLogButton->setObjectName(QStringLiteral("openLogButton"));
    // Stays off until writeLog reports success, so the button cannot be pressed for a log that was
    // not written.
    openLogButton->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel);
    layout->addWidget(detailsTree);
    layout->addWidget(openLogButton);
    connect(openLogButton, &QPushButton::clicked, this, &SummaryPage::openLog);
}

SummaryPage::~SummaryPage() = default;

void SummaryPage::initializePage()
{
    auto *w = qobject_cast<MigrationWizard *>(wizard());
    if (!w)
        return;
    const MigrationStats &stats = w->stats;

    // Errors and unprocessed files take precedence over an empty result. With 0 imported and 1
    // error the text says completed with errors; with 0 imported, 12 skipped and no errors it says
    // nothing was migrated.
    QString outcome = tr("Migration completed successfully.");
    if (stats.errors > 0 || stats.unprocessed > 0)
        outcome = tr("Migration completed with errors.");
    else if (stats.imported == 0)
        outcome = tr("Nothing was migrated.");
    // The six values are filled in by a single arg call, so a percent sign followed by a digit in
    // a project folder's name is left as it is.
    summaryLabel->setText(
        outcome
        + tr("\n\nImported files: %1\n\nProjects created: %2\n\nProject locations:\n\n%3\n\nSkipped (already "
             "imported): %4\n\nUnprocessed: %5\n\nErrors: %6")
              .arg(QString::number(stats.imported), QString::number(stats.projectLocations.size()),
                   stats.projectLocations.join(QLatin1Char('\n')), QString::number(stats.skipped),
                   QString::number(stats.unprocessed), QString::number(stats.errors)));

    detailsTree->clear();
    // value() gives an empty string for a missing column, so a short row is shown with blanks. The
    // tree owns the new items.
    for (const QStringList &row : stats.details)
        new QTreeWidgetItem(detailsTree, {row.value(0), row.value(1), row.value(2)});
    detailsFit->refit();

    openLogButton->setEnabled(writeLog());
    // Emitted whatever the outcome, also after errors or when nothing was imported, and after the
    // attempt to write the log. Receivers cannot take it as a sign of success.
    emit w->migrationCompleted(stats.destinationProjectPath, stats.firstImportedChannelFolder);
}

// The wizard cast is not checked here: initializePage has already made sure of it, and any new
// caller must do the same. Returns whether the log was written.
bool SummaryPage::writeLog()
{
    const MigrationStats &stats = qobject_cast<MigrationWizard *>(wizard())->stats;
    const QString folder = AppLogger::logDirectory();
    // Local time to the second keeps the logs of separate runs apart. The path is stored even when
    // the write below fails.
    logFilePath = folder + QStringLiteral("/pyxwin-migration-log-%1.txt")
                               .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));

    QString text;
    const auto line = [&text](const QString &content) {
        text += content;
        text += QLatin1Char('\n');
    };
    // The log's texts do not go through tr(), so they stay the same in every interface language.
    line(QStringLiteral("Merovan - PyxWin III Migration Log"));
    line(QStringLiteral("Created: ") + QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    line(QString());
    line(QStringLiteral("Imported files: %1").arg(stats.imported));
    line(QStringLiteral("Project locations:"));
    for (const QString &location : stats.projectLocations)
        line(QStringLiteral("  ") + location);
    line(QStringLiteral("Skipped (already imported): %1").arg(stats.skipped));
    line(QStringLiteral("Unprocessed: %1").arg(stats.unprocessed));
    line(QStringLiteral("Errors: %1").arg(stats.errors));
    line(QString());
    // Always three tab-separated fields, even for a short row, so the columns stay aligned for a
    // program reading the log.
    for (const QStringList &row : stats.details)
        line(row.value(0) + QLatin1Char('\t') + row.value(1) + QLatin1Char('\t') + row.value(2));

    AtomicFile::Options options;
    options.createFolder = true;
    const AtomicFile::Result written = AtomicFile::write(logFilePath, text.toUtf8(), options);
    // A failed write is reported in the application log; on this page its one effect is the
    // disabled button.
    if (!written)
        qCWarning(logFile) << "Migration log not written" << "file" << logFilePath << "error" << written.error;
    return written.ok;
}

void SummaryPage::openLog()
{
    // The order matters: an empty path ends here before any attempt to open it, and a successful
    // openUrl ends here too. The message box is for the remaining case.
    if (logFilePath.isEmpty() || QDesktopServices::openUrl(QUrl::fromLocalFile(logFilePath)))
        return;
    // Nothing on this desktop opens text files: the path, to open it by hand.
    QMessageBox box(QMessageBox::Information, tr("Open Migration Log"),
                    tr("No program is set up to open the migration log. It is saved as:\n%1").arg(logFilePath),
                    QMessageBox::Close, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    PlainText::apply(box);
    QPushButton *copy = box.addButton(tr("Copy Path"), QMessageBox::ActionRole);
    box.exec();
    // The button belongs to the box, which is still alive here, so comparing the pointers is
    // valid. Closing the box any other way leaves the clipboard alone.
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(logFilePath);
}
