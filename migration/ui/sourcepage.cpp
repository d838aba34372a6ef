/*
 * Collects the folders to search for old data and hands them to the wizard as roots. On entry
 * initializePage fills an empty list with the detected folders; the user can then type or browse
 * for more and remove others. Typed and detected folders alike pass through addRoot, which keeps
 * the list to existing folders without repeats. The list widget is the working copy, and
 * validatePage replaces owner->roots with its rows when the user presses Next.
 */
#include "sourcepage.h"

#include "legacylocations.h"
#include "migrationwizard.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

SourcePage::SourcePage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Source Data"));
    setSubTitle(tr("Select one or more directories containing PyxWin III data, or a directory containing "
                   "PM_Table.txt."));

    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("pathEdit"));
    m_browseButton = new QPushButton(tr("Browse..."), this);
    m_browseButton->setObjectName(QStringLiteral("browseButton"));
    m_addButton = new QPushButton(tr("Add"), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("folderList"));
    m_removeButton = new QPushButton(tr("Remove"), this);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("color: gray;"));

    auto *row = new QHBoxLayout;
    row->addWidget(m_pathEdit);
    row->addWidget(m_browseButton);
    row->addWidget(m_addButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_list);
    layout->addWidget(m_removeButton);
    layout->addWidget(m_hint);

    connect(m_browseButton, &QPushButton::clicked, this, &SourcePage::browse);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addRoot(m_pathEdit->text()); });
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    connect(m_removeButton, &QPushButton::clicked, this, [this] { qDeleteAll(m_list->selectedItems()); });
}

SourcePage::~SourcePage() = default;

void SourcePage::addRoot(const QString &path)
{
    // Typed here, so a backslash is part of a name, not a separator.
    const QString cleaned = QDir::cleanPath(path.trimmed());
    // Empty input and paths that are not folders are ignored without a message.
    if (cleaned.isEmpty() || !QFileInfo(cleaned).isDir())
        return;
    for (int row = 0; row < m_list->count(); ++row) {
        // Letter case and a trailing slash make no difference: with /data/lab in the list,
        // /Data/Lab/ is not added.
        if (QDir::cleanPath(m_list->item(row)->text()).compare(cleaned, Qt::CaseInsensitive) == 0)
            return;
    }
    m_list->addItem(cleaned);
    // Reached only after a folder was added, so rejected text stays in the field for correction.
    m_pathEdit->clear();
}

void SourcePage::browse()
{
    // The dialog starts at the path in the field. Its result goes back into the field, not into
    // the list; Add is still needed. Cancelling returns an empty string and leaves the field as it
    // was.
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select PyxWin III Data Directory"),
                                                             m_pathEdit->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        m_pathEdit->setText(folder);
}

void SourcePage::initializePage()
{
    // Keeps the user's list on a second visit. If every folder was removed before, detection runs
    // again.
    if (m_list->count() > 0)
        return;
    for (const QString &folder : LegacyLocations::defaultDataFolders()) {
        if (QFileInfo(folder).isDir())
            addRoot(folder);
    }
    const QString dataPath = LegacyLocations::settingsDataPath();
    if (!dataPath.isEmpty() && QFileInfo(dataPath).isDir())
        addRoot(dataPath);

    // Counted after addRoot has dropped repeats, so a settings folder that is also a default
    // folder counts once. The text is set on this path only and does not follow later changes to
    // the list.
    if (m_list->count() == 0)
        m_hint->setText(tr("No PyxWin III data directories were detected automatically. Specify the location "
                           "manually."));
    else
        m_hint->setText(tr("Automatically detected data directories: %1").arg(m_list->count()));
}

bool SourcePage::validatePage()
{
    auto *owner = qobject_cast<MigrationWizard *>(wizard());
    if (!owner)
        return false;
    // Cleared first, so going back and forth does not pile up folders and removed ones disappear.
    owner->roots.clear();
    for (int row = 0; row < m_list->count(); ++row)
        owner->roots.append(m_list->item(row)->text());
    if (owner->roots.isEmpty()) {
        QMessageBox::warning(this, tr("PyxWin III Migration"), tr("At least one source directory must be selected."),
                             QMessageBox::Ok);
        return false;
    }
    return true;
}
