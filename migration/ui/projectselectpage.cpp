/*
 * Builds the list of projects that can be migrated and lets the user tick them. When the page is
 * entered with Next, initializePage reads the PM_Table.txt files, adds the source folders no table
 * has named, and stores the result in the wizard's projects list. The tree is a view of that list:
 * each row carries the index of its entry, so the list must not be reordered while the page is in
 * use. On leaving with Next, validatePage copies the ticks back through those indexes and refuses
 * to go on when nothing is ticked.
 */
#include "projectselectpage.h"

#include "legacylocations.h"
#include "legacyprojecttable.h"
#include "migrationwizard.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

ProjectSelectPage::ProjectSelectPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Project Selection"));
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    m_hint->setWordWrap(true);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("projectTree"));
    m_tree->setColumnCount(4);
    m_tree->setHeaderLabels({tr("Project"), tr("Location"), tr("Description"), tr("Status")});
    m_tree->header()->setStretchLastSection(false);
    m_tree->setColumnWidth(0, 160);
    m_tree->setColumnWidth(1, 260);
    m_tree->setColumnWidth(2, 140);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(m_tree);
}

ProjectSelectPage::~ProjectSelectPage() = default;

void ProjectSelectPage::initializePage()
{
    auto *owner = qobject_cast<MigrationWizard *>(wizard());
    m_tree->clear();
    if (!owner)
        return;
    // The list is rebuilt from nothing, so ticks made on an earlier visit are lost and the default
    // ticks below apply again.
    owner->projects.clear();

    QStringList tables;
    for (const QString &root : std::as_const(owner->roots))
        tables.append(QDir(root).filePath(QStringLiteral("PM_Table.txt")));
    tables += LegacyLocations::installationTables();

    QSet<QString> tablesRead;
    // Shared by all tables and by the source folders below, so a folder named in two different
    // tables is still recognised as a duplicate.
    QSet<QString> foldersSeen;
    bool found = false;
    for (const QString &table : std::as_const(tables)) {
        if (!QFileInfo(table).isFile())
            continue;
        // The same file reached through a link or another spelling is read once.
        const QString tableKey = QFileInfo(table).canonicalFilePath().toLower();
        if (tablesRead.contains(tableKey))
            continue;
        tablesRead.insert(tableKey);
        // Set as soon as a table file exists, even when it yields no rows; the hint text below
        // reports the file, not its contents.
        found = true;
        QList<LegacyProjectEntry> rows;
        readLegacyProjectTableFile(table, &rows);
        for (LegacyProjectEntry &entry : rows) {
            entry.exists = LegacyLocations::folderExists(entry.path);
            const QString key = LegacyLocations::folderKey(entry.path);
            // The first entry for a folder stays normal and later ones are marked. With the same
            // folder in rows 1 and 3, row 3 is the duplicate.
            entry.duplicate = foldersSeen.contains(key);
            foldersSeen.insert(key);
            owner->projects.append(entry);
        }
    }

    for (const QString &root : std::as_const(owner->roots)) {
        // A source folder that a table has already listed gets no second entry. The roots come
        // after the tables, so the table's own entry wins.
        const QString key = QDir::cleanPath(root).toLower();
        if (foldersSeen.contains(key))
            continue;
        const LegacyProjectEntry entry = sourceFolderProject(root);
        foldersSeen.insert(key);
        owner->projects.append(entry);
    }

    m_hint->setText(found ? tr("PM_Table.txt was found.\n\nSelect the projects to be migrated.")
                          : tr("PM_Table.txt was not found.\n\nEach selected directory will be imported as a "
                               "separate project."));

    for (int index = 0; index < owner->projects.size(); ++index) {
        const LegacyProjectEntry &entry = owner->projects.at(index);
        auto *item = new QTreeWidgetItem(m_tree);
        item->setText(0, entry.name);
        item->setText(1, entry.path);
        item->setText(2, entry.description);
        // The link back to owner->projects that validatePage relies on.
        item->setData(0, Qt::UserRole, index);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        if (!entry.exists) {
            item->setText(3, tr("Directory not found"));
            item->setCheckState(0, Qt::Unchecked);
            // A disabled row cannot be ticked by the user, so a missing folder stays unselected. A
            // duplicate row is left enabled and can still be ticked by hand.
            item->setDisabled(true);
        } else if (entry.duplicate) {
            item->setText(3, tr("Duplicate path"));
            item->setCheckState(0, Qt::Unchecked);
        } else {
            item->setText(3, tr("Ready"));
            item->setCheckState(0, Qt::Checked);
        }
    }
}

bool ProjectSelectPage::validatePage()
{
    auto *owner = qobject_cast<MigrationWizard *>(wizard());
    if (!owner)
        return false;
    bool any = false;
    for (int row = 0; row < m_tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = m_tree->topLevelItem(row);
        const int index = item->data(0, Qt::UserRole).toInt();
        const bool checked = item->checkState(0) == Qt::Checked;
        // Unticked rows are written as well, so an entry's selected flag always matches its row.
        if (index >= 0 && index < owner->projects.size())
            owner->projects[index].selected = checked;
        any = any || checked;
    }
    if (!any) {
        QMessageBox::warning(this, tr("PyxWin III Migration"), tr("At least one project must be selected."),
                             QMessageBox::Ok);
        return false;
    }
    return true;
}
