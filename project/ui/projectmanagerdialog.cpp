/*
 * Lets the user edit the project list in a table of name, path and comment and writes it back
 * through ProjectList. Row 0 is the built-in default project: it is read-only and is put back
 * whenever something changes it. In the other rows a line edit with a browse button covers the
 * path cell and copies its text into the cell's item, so saving and searching read items alone.
 * m_modified records unsaved edits; loading and saving clear it, and both ways of closing ask
 * mayClose, which may save first. Other parts learn of a successful save from projectsSaved.
 */
#include "projectmanagerdialog.h"

#include "applogger.h"
#include "projectlist.h"
#include "plaintext.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum Column { NameColumn = 0, PathColumn = 1, CommentColumn = 2 };

// Relies on defaultProjectsArray() holding at least one entry, as at(0) does not accept an empty
// array.
QJsonObject defaultProject()
{
    return defaultProjectsArray().at(0).toObject();
}

// The QPointer becomes null when the dialog is destroyed, for example together with its parent, so
// instance() then builds a new one instead of returning a dangling pointer.
QPointer<ProjectManagerDialog> &instancePointer()
{
    static QPointer<ProjectManagerDialog> pointer;
    return pointer;
}

} // namespace

// The parent counts only for the call that creates the dialog; later calls return the existing one
// whatever they pass.
ProjectManagerDialog *ProjectManagerDialog::instance(QWidget *parent)
{
    QPointer<ProjectManagerDialog> &pointer = instancePointer();
    if (!pointer) {
        pointer = new ProjectManagerDialog(parent, Rows::WhenShown);
        // Closing just hides the shared dialog. Its rows and m_loaded survive, so the next showing
        // does not read the file again.
        pointer->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return pointer;
}

ProjectManagerDialog::ProjectManagerDialog(QWidget *parent)
    : ProjectManagerDialog(parent, Rows::Now)
{
}

// Rows::Now fills the table here, while Rows::WhenShown leaves that to showEvent. The signals are
// connected before the rows are filled, so loading passes through onCellChanged too.
ProjectManagerDialog::ProjectManagerDialog(QWidget *parent, Rows rows)
    : QDialog(parent)
{
    resize(850, 400);

    m_table = new QTableWidget(this);
    m_table->setColumnCount(3);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked);
    m_table->setColumnWidth(NameColumn, 200);
    m_table->setColumnWidth(PathColumn, 400);
    m_table->setColumnWidth(CommentColumn, 200);
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_newButton = new QPushButton(this);
    m_searchButton = new QPushButton(this);
    m_deleteButton = new QPushButton(this);
    // Return in a table field ends the edit; it must not press New.
    for (QPushButton *button : {m_newButton, m_searchButton, m_deleteButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(m_table, &QTableWidget::cellChanged, this, &ProjectManagerDialog::onCellChanged);
    connect(m_newButton, &QPushButton::clicked, this, &ProjectManagerDialog::onNewClicked);
    connect(m_searchButton, &QPushButton::clicked, this, &ProjectManagerDialog::onSearchClicked);
    connect(m_deleteButton, &QPushButton::clicked, this, &ProjectManagerDialog::onDeleteClicked);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_newButton);
    buttons->addWidget(m_searchButton);
    buttons->addWidget(m_deleteButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    // Needs the three columns and the buttons to exist, since it sets the texts of both.
    retranslateUi();
    if (rows == Rows::Now)
        loadProjects();
}

ProjectManagerDialog::~ProjectManagerDialog() = default;

// Holds the fixed texts in one place for the constructor and for a language change. Row contents
// are left alone, as they belong to the user.
void ProjectManagerDialog::retranslateUi()
{
    setWindowTitle(tr("Project management"));
    m_table->setHorizontalHeaderLabels({tr("Project name"), tr("Data path"), tr("Comment")});
    m_newButton->setText(tr("New"));
    m_searchButton->setText(tr("Search"));
    m_deleteButton->setText(tr("Delete"));
}

void ProjectManagerDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

// Replaces the rows with the stored list without asking about unsaved edits, so a caller who wants
// to keep them must check first. If the file is unreadable, the table stays as it was.
void ProjectManagerDialog::reload()
{
    loadProjects();
}

void ProjectManagerDialog::showEvent(QShowEvent *event)
{
    // A row and its path widget each: built at the first showing, not at the start.
    if (!m_loaded)
        loadProjects();
    QDialog::showEvent(event);
}

// Fills one existing row, either new or already in use. Keys missing from the project give empty
// cells. A row that is not editable loses the edit flag and gets no path widget.
void ProjectManagerDialog::setProjectRow(int row, const QJsonObject &project, bool editable)
{
    const QString values[3] = {project.value(QStringLiteral("name")).toString(),
                               project.value(QStringLiteral("path")).toString(),
                               project.value(QStringLiteral("comment")).toString()};
    for (int column = 0; column < 3; ++column) {
        // Looked up afresh for each column: setting a text in row 0 can run onCellChanged, which
        // fills the whole row and creates the items of the later columns.
        QTableWidgetItem *item = m_table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, column, item);
        }
        item->setText(values[column]);
        if (editable)
            item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        else
            item->setFlags((item->flags() & ~Qt::ItemIsEditable) | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    // A refilled row may still carry the widget of its former project. It goes first, so that a
    // read-only row shows its plain item and an editable one gets a widget with the new path.
    m_table->removeCellWidget(row, PathColumn);
    if (!editable)
        return;

    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The text is given before textChanged is connected, so building the row does not count as an
    // edit.
    auto *edit = new QLineEdit(values[PathColumn], container);
    edit->setFrame(false);
    auto *browse = new QToolButton(container);
    browse->setText(QStringLiteral("..."));
    browse->setFixedWidth(26);
    layout->addWidget(edit);
    layout->addWidget(browse);
    // The table takes ownership of the container and deletes it with the row.
    m_table->setCellWidget(row, PathColumn, container);

    // Captures the container, not the row number: after row 2 is deleted, the widget built for row
    // 3 sits in row 2, and a stored number would write into the wrong project.
    connect(edit, &QLineEdit::textChanged, this, [this, container](const QString &text) {
        const int current = rowOfPathWidget(container);
        if (current < 0)
            return;
        QTableWidgetItem *item = m_table->item(current, PathColumn);
        if (item && item->text() != text) {
            item->setText(text);
            m_modified = true;
        }
    });
    connect(browse, &QToolButton::clicked, this, [this, container, edit]() {
        const QString typed = edit->text().trimmed();
        // Starts in the typed folder if it exists, otherwise in the home folder.
        const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QDir::homePath();
        const QString chosen = QFileDialog::getExistingDirectory(this, tr("Select data path"), start,
                                                                 QFileDialog::ShowDirsOnly);
        if (chosen.isEmpty())
            return;
        // Setting the edit runs the textChanged handler above, which updates the item and
        // m_modified; nothing more is needed to record the choice.
        edit->setText(QDir::toNativeSeparators(chosen));
        const int current = rowOfPathWidget(container);
        if (current >= 0)
            m_table->setCurrentCell(current, PathColumn);
    });
}

// Rows move when others are deleted, and a hidden table has no positions to ask.
int ProjectManagerDialog::rowOfPathWidget(const QWidget *container) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->cellWidget(row, PathColumn) == container)
            return row;
    }
    // The widget is no longer in the table; callers then leave the table alone.
    return -1;
}

// Keeps the rule that row 0 is the built-in, read-only project. Does nothing on an empty table.
void ProjectManagerDialog::applyDefaultRowPolicy()
{
    if (m_table->rowCount() > 0)
        setProjectRow(0, defaultProject(), false);
}

// Fallback for a list file that could not be created: earlier rows go and the dialog counts as
// unmodified.
void ProjectManagerDialog::showDefaultRowOnly()
{
    m_table->setRowCount(1);
    setProjectRow(0, defaultProject(), false);
    m_modified = false;
}

void ProjectManagerDialog::loadProjects()
{
    // Set before reading, so that a failed read is not repeated with its message at every showing;
    // reload() tries again.
    m_loaded = true;
    const ProjectList::ReadResult read = ProjectList::read();
    if (read.createFailed) {
        QMessageBox::warning(this, tr("Error"), tr("Could not create default projects file."));
        showDefaultRowOnly();
        return;
    }
    // Returns before the table is touched, so an earlier list is not replaced by an empty one.
    if (read.status == ProjectList::ReadStatus::Unreadable) {
        QMessageBox::warning(this, tr("Error"), tr("Could not load projects from file."));
        return;
    }

    const QJsonArray &list = read.list;
    // Shrinking removes surplus rows with their path widgets; rows that remain are refilled in
    // place. Three stored entries give the built-in project in row 0 and the stored ones in rows 1
    // and 2.
    m_table->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        // The stored Default entry is neither shown nor saved: row 0 always has the built-in values.
        setProjectRow(row, row == 0 ? defaultProject() : list.at(row).toObject(), row > 0);
    }
    applyDefaultRowPolicy();
    // Must come last: filling rows from 1 on raises cellChanged, and onCellChanged sets the flag.
    m_modified = false;
}

void ProjectManagerDialog::onCellChanged(int row, int column)
{
    Q_UNUSED(column);
    if (row != 0) {
        m_modified = true;
        return;
    }
    // setProjectRow changes cells of row 0, which would call this slot again. The former blocking
    // state is restored rather than simply cleared, in case a caller had already blocked the
    // signals.
    const bool wasBlocked = m_table->blockSignals(true);
    setProjectRow(0, defaultProject(), false);
    m_table->blockSignals(wasBlocked);
}

void ProjectManagerDialog::onNewClicked()
{
    // The new row goes to the end, so the numbers of existing rows do not change. It has a name
    // but no path, so saveProjects refuses the list until a path is given or the row is deleted.
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    // No general folder as a guess: the user chooses where the project's data goes.
    setProjectRow(row, QJsonObject{{QStringLiteral("name"), tr("Project name")},
                                   {QStringLiteral("path"), QString()},
                                   {QStringLiteral("comment"), QString()}},
                  true);
    m_table->setCurrentCell(row, NameColumn);
    applyDefaultRowPolicy();
    m_modified = true;
}

void ProjectManagerDialog::onSearchClicked()
{
    const int row = m_table->currentRow();
    if (row < 0) {
        QMessageBox::warning(this, tr("Project management"), tr("Select a project row first."));
        return;
    }
    // The item holds what the path widget shows, typed but unsaved text included.
    const QTableWidgetItem *item = m_table->item(row, PathColumn);
    const QString path = item ? item->text().trimmed() : QString();
    if (path.isEmpty()) {
        QMessageBox::warning(this, tr("Project management"), tr("The selected project has no data path."));
        return;
    }
    const QFileInfo info(path);
    if (info.exists() && info.isDir()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
        return;
    }
    PlainText::warning(this, tr("Project management"),
                       tr("The selected data path does not exist:\n%1").arg(QDir::toNativeSeparators(path)));
}

// Removes rows from the table only; the file changes with the next save.
void ProjectManagerDialog::onDeleteClicked()
{
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    QList<int> rows;
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    // A selection that includes the default row is refused as a whole: with rows 0 and 2 selected,
    // row 2 stays too.
    if (rows.contains(0)) {
        QMessageBox::warning(this, tr("Cannot Delete"), tr("The default project path cannot be deleted."));
        return;
    }
    const QMessageBox::StandardButton answer
        = QMessageBox::question(this, tr("Delete Project"), tr("Are you sure you want to delete the selected row(s)?"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    // Rows are removed from the bottom up because a removal shifts those below it. For rows 1 and
    // 3, removing 1 first would make the old row 4 the new row 3. The sort also puts duplicates
    // side by side, as std::unique needs.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : std::as_const(rows))
        m_table->removeRow(row);
    m_modified = true;
}

// Checks the rows while building the list and writes at the end, so a refused row leaves the file
// as it was. Returns true only after a successful write; mayClose uses this to decide whether the
// dialog may go.
bool ProjectManagerDialog::saveProjects()
{
    QJsonArray list;
    // Row 0 is written from the built-in values, not from its cells, and keeps the first place
    // that loadProjects gives the default entry.
    if (m_table->rowCount() > 0)
        list.append(defaultProject());
    for (int row = 1; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *nameItem = m_table->item(row, NameColumn);
        const QTableWidgetItem *pathItem = m_table->item(row, PathColumn);
        const QString name = nameItem ? nameItem->text() : QString();
        const QString path = pathItem ? pathItem->text() : QString();
        if (name.trimmed().isEmpty() && path.trimmed().isEmpty())
            continue; // an empty row holds nothing to keep
        // Trimming serves the checks and the message; name and path are stored as typed. The row
        // is made current so that the user sees which one to complete.
        if (path.trimmed().isEmpty()) {
            PlainText::warning(this, tr("Project management"),
                               tr("The project \"%1\" has no data path. Choose its data path or delete the row.")
                                   .arg(name.trimmed()));
            m_table->setCurrentCell(row, PathColumn);
            return false;
        }
        if (name.trimmed().isEmpty())
            continue;
        const QTableWidgetItem *commentItem = m_table->item(row, CommentColumn);
        list.append(QJsonObject{{QStringLiteral("name"), name},
                                {QStringLiteral("path"), path},
                                {QStringLiteral("comment"), commentItem ? commentItem->text() : QString()}});
    }

    ensureProjectsDirectory();
    QString error;
    // On failure m_modified stays set, so the edits remain in the table and closing asks again.
    if (!ProjectList::write(list, &error)) {
        qCWarning(logFile()) << "Cannot save the project list" << projectsFilePath() << error;
        QMessageBox box(QMessageBox::Warning, tr("Error"), tr("Could not save projects to file."), QMessageBox::Ok,
                        this);
        box.setInformativeText(error);
        PlainText::apply(box);
        box.exec();
        return false;
    }
    // Cleared before the signal, so a slot that closes the dialog meets no question about changes
    // already saved.
    m_modified = false;
    emit projectsSaved();
    return true;
}

// Asks only when there are unsaved edits. Cancel, or closing the question itself, gives false and
// the dialog stays open.
bool ProjectManagerDialog::mayClose()
{
    if (!m_modified)
        return true;
    const QMessageBox::StandardButton answer
        = QMessageBox::question(this, tr("Save Changes"), tr("Do you want to save your changes?"),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        return saveProjects(); // a failed save keeps the dialog open with its changes
    return answer == QMessageBox::No;
}

// Does not call QDialog::closeEvent, which would call reject() and so put the same question a
// second time.
void ProjectManagerDialog::closeEvent(QCloseEvent *event)
{
    if (mayClose())
        event->accept();
    else
        event->ignore();
}

// Escape and reject() close without a close event: they ask the same question.
void ProjectManagerDialog::reject()
{
    if (mayClose())
        QDialog::reject();
}
