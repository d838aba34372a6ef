/*
 * Runs the migration when the wizard reaches this page and shows its progress. The wizard's
 * choices are gathered into one input, the run reports through a small sink to the bar and the
 * log, and its result goes back into the wizard for later pages. A flag ties this together: it
 * stops a second run and tells the wizard when the page is complete.
 */
#include "migrationprogresspage.h"

#include "migrationrun.h"
#include "migrationwizard.h"
#include "progresssink.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The run's progress on the page: its messages go to the log view, one paragraph each.
class PageProgress final : public ProgressSink
{
public:
    // Both widgets belong to the page and must outlive this object, which lives only for the
    // length of one run.
    PageProgress(QProgressBar *bar, QPlainTextEdit *view) : m_bar(bar), m_view(view) {}

    void setLabelText(const QString &text) override { m_view->appendPlainText(text); }
    void setRange(int minimum, int maximum) override { m_bar->setRange(minimum, maximum); }
    void setValue(int value) override { m_bar->setValue(value); }
    bool wasCanceled() const override { return false; }

private:
    QProgressBar *m_bar;
    QPlainTextEdit *m_view;
};

} // namespace

MigrationProgressPage::MigrationProgressPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Migration Progress"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    logView = new QPlainTextEdit(this);
    logView->setObjectName(QStringLiteral("logView"));
    logView->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(progressBar);
    layout->addWidget(logView);
}

MigrationProgressPage::~MigrationProgressPage() = default;

void MigrationProgressPage::initializePage()
{
    // QWizard calls this again when the user goes back and then forward; the flag keeps the files
    // from being migrated twice.
    if (migrationDone)
        return;
    runMigration();
    // Set before the signal, because the wizard answers completeChanged() by asking isComplete().
    migrationDone = true;
    emit completeChanged();
}

// False while the run works, which keeps the button that leads onward disabled even though events
// are processed meanwhile.
bool MigrationProgressPage::isComplete() const
{
    return migrationDone;
}

void MigrationProgressPage::runMigration()
{
    auto *w = qobject_cast<MigrationWizard *>(wizard());
    if (!w)
        return;
    MigrationRun::Input input;
    // QList copies share their data until one side changes, so handing the lists over is cheap and
    // the run has its own view of them.
    input.projects = w->projects;
    input.scannedFiles = w->scannedFiles;
    input.destinationPath = w->destinationPath;
    input.importColors = w->importColors;
    input.skipPreviouslyMigrated = w->skipPreviouslyMigrated;
    PageProgress progress(progressBar, logView);
    // Returns only when the run has ended, so stats is filled before the page reports itself
    // complete.
    w->stats = MigrationRun::run(input, progress);
}
