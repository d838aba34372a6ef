/*
 * Asks for the destination folder and the migration's choices, and stores them in the wizard. The
 * folder is prefilled on entry, can be picked in a dialog and is checked when the user leaves the
 * page. Leaving with backups included also searches the selected projects again and adds files not
 * yet listed, so the wizard's file list can grow here before the migration reads it.
 */
#include "optionspage.h"

#include "migrationwizard.h"
#include "zulfilesearch.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSettings>
#include <QVBoxLayout>

OptionsPage::OptionsPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Migration Options"));
    setSubTitle(tr("When multiple projects are selected, additional projects will be created in sibling "
                   "directories named after their original source directories."));

    destinationEdit = new QLineEdit(this);
    destinationEdit->setObjectName(QStringLiteral("destinationEdit"));
    browseButton = new QPushButton(tr("Browse..."), this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    importColorsBox = new QCheckBox(tr("Import channel color settings (pyxchannelcolors)"), this);
    importColorsBox->setObjectName(QStringLiteral("importColorsBox"));
    importColorsBox->setChecked(true);
    includeBackupsBox = new QCheckBox(tr("Include Backup directories (pre-merge snapshots)"), this);
    includeBackupsBox->setObjectName(QStringLiteral("includeBackupsBox"));
    skipRadio = new QRadioButton(tr("Skip previously migrated files (recommended)"), this);
    skipRadio->setObjectName(QStringLiteral("skipRadio"));
    replaceRadio = new QRadioButton(tr("Replace previously migrated files"), this);
    replaceRadio->setObjectName(QStringLiteral("replaceRadio"));
    // Exactly one of the two buttons is checked, so skipRadio alone tells which choice was made.
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    m_group->addButton(skipRadio);
    m_group->addButton(replaceRadio);
    skipRadio->setChecked(true);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Destination directory:"), this));
    row->addWidget(destinationEdit);
    row->addWidget(browseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(importColorsBox);
    layout->addWidget(includeBackupsBox);
    layout->addWidget(skipRadio);
    layout->addWidget(replaceRadio);
    layout->addStretch();

    connect(browseButton, &QPushButton::clicked, this, &OptionsPage::chooseFolder);
}

OptionsPage::~OptionsPage() = default;

void OptionsPage::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select Destination Directory"),
                                                             destinationEdit->text(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, and the folder entered before then stays.
    if (!folder.isEmpty())
        destinationEdit->setText(folder);
}

void OptionsPage::initializePage()
{
    // Coming back to the page keeps a folder that was typed or chosen earlier.
    if (!destinationEdit->text().isEmpty())
        return;
    // A missing setting and one of blanks only both end up empty after trimming and lead to the
    // folder under the home directory.
    QString folder = QSettings().value(QStringLiteral("paths/data")).toString().trimmed();
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Merovan");
    destinationEdit->setText(folder);
}

// Returning false keeps the wizard on this page. The choices are stored only after the folder
// check has passed.
bool OptionsPage::validatePage()
{
    auto *owner = qobject_cast<MigrationWizard *>(wizard());
    if (!owner)
        return false;
    // Trimmed before the test, so that blanks alone do not pass as a folder; cleanPath() then
    // turns "/data/new/" into "/data/new".
    const QString typed = destinationEdit->text().trimmed();
    if (typed.isEmpty()) {
        QMessageBox::warning(this, tr("PyxWin III Migration"), tr("A destination directory must be specified."),
                             QMessageBox::Ok);
        return false;
    }
    // Typed here: a backslash is part of a name.
    owner->destinationPath = QDir::cleanPath(typed);
    owner->importColors = importColorsBox->isChecked();
    owner->includeBackups = includeBackupsBox->isChecked();
    owner->skipPreviouslyMigrated = skipRadio->isChecked();
    // Runs after the choices are stored and before the page is left, so the next page already
    // finds the longer list.
    if (owner->includeBackups)
        addBackupFiles();
    return true;
}

// Called from validatePage() only, which has already made sure that the wizard exists.
void OptionsPage::addBackupFiles()
{
    auto *owner = qobject_cast<MigrationWizard *>(wizard());
    // Cleaned, lower-case paths serve as keys, so "D:/Old/./Run" and "d:/old/run" are one file.
    // Starting with the files already listed keeps them from being added twice, also when the page
    // is validated again.
    QSet<QString> known;
    for (const ScannedZulFile &file : std::as_const(owner->scannedFiles))
        known.insert(QDir::cleanPath(file.path).toLower());
    // Counted by index because i is stored in each new file as its project; unselected projects
    // are passed over without shifting the numbers.
    for (int i = 0; i < owner->projects.size(); ++i) {
        const LegacyProjectEntry &project = owner->projects.at(i);
        if (!project.selected)
            continue;
        for (const QString &path : findZulFilesRecursive(legacyProjectFolder(project), true)) {
            const QString key = QDir::cleanPath(path).toLower();
            if (known.contains(key))
                continue;
            // Recorded at once, so a path found again under another selected project is not added
            // a second time and stays with the first.
            known.insert(key);
            // Repainted once per file while the search reads.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            ScannedZulFile file = scanZulFile(path, i);
            // A file that could not be read stays in the list unselected: the run does not migrate
            // it but still counts it.
            file.selected = file.parse.ok;
            owner->scannedFiles.append(file);
        }
    }
}
