// The macro sequence: steps in rows, their row widgets and menu, drops from the command tree,
// and the marks of the step being run.
#include "macroeditordialog.h"

#include "macroeditorstyle.h"
#include "ui_macroeditordialog.h"

#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>

namespace {

const char kInstanceProperty[] = "sequenceInstanceId";

// Through a sheet of the row's own: the dialog's style sheet would override a palette.
void setRowBackground(QWidget *widget, const QColor &colour)
{
    widget->setStyleSheet(QStringLiteral("QWidget#sequenceRow { background: %1; }").arg(colour.name()));
}

} // namespace

// Returns a pointer into m_stepsById, or null when no row is current or its id has no step. Use it
// at once: adding or removing steps can leave it dangling.
MacroEditorDialog::MacroStep *MacroEditorDialog::currentStep()
{
    QListWidgetItem *item = m_ui->sequenceList->currentItem();
    if (!item)
        return nullptr;
    const auto it = m_stepsById.find(item->data(StepIdRole).toInt());
    return it == m_stepsById.end() ? nullptr : &it.value();
}

const MacroEditorDialog::MacroStep *MacroEditorDialog::currentStep() const
{
    return const_cast<MacroEditorDialog *>(this)->currentStep();
}

QListWidgetItem *MacroEditorDialog::currentSequenceItem() const
{
    return m_ui->sequenceList ? m_ui->sequenceList->currentItem() : nullptr;
}

// Adds a step at the row and makes it current. With copyFrom the settings are taken over from that
// step, otherwise they come from the catalogue; an unknown command id adds nothing.
void MacroEditorDialog::addCommandToSequence(const QString &commandId, int row, const MacroStep *copyFrom)
{
    if (!MacroCatalogue::contains(commandId))
        return;
    syncCurrentStepFromSettings();
    MacroStep step = copyFrom ? *copyFrom : MacroCatalogue::newStep(commandId, QDateTime::currentDateTime());
    // A copy needs its own id too, or it would share the map entry of the step it came from.
    step.id = m_nextStepId++;
    step.commandId = commandId;
    insertStep(step, row);
}

void MacroEditorDialog::appendSteps(const QList<MacroStep> &steps)
{
    // The rows are built once at the end: a refresh per step rebuilds every row each time.
    syncCurrentStepFromSettings();
    QListWidget *list = m_ui->sequenceList;
    QListWidgetItem *last = nullptr;
    for (const MacroStep &source : steps) {
        if (!MacroCatalogue::contains(source.commandId))
            continue;
        MacroStep step = source;
        // Ids carried by the source steps are replaced, so they cannot clash with ids given out
        // earlier in this dialog.
        step.id = m_nextStepId++;
        last = new QListWidgetItem;
        last->setData(StepIdRole, step.id);
        last->setSizeHint(QSize(0, 26));
        m_stepsById.insert(step.id, step);
        list->addItem(last);
    }
    if (!last)
        return;
    list->setCurrentItem(last);
    refreshSequenceRows();
    setEditing(true);
}

// Expects a step whose id is already unique, as addCommandToSequence() provides; an id in use
// would replace that step's entry.
void MacroEditorDialog::insertStep(const MacroStep &step, int row)
{
    QListWidget *list = m_ui->sequenceList;
    auto *item = new QListWidgetItem;
    item->setData(StepIdRole, step.id);
    item->setSizeHint(QSize(0, 26));
    // A row outside 0 to count() means the end; count() itself is a valid place to insert.
    if (row < 0 || row > list->count())
        row = list->count();
    m_stepsById.insert(step.id, step);
    list->insertItem(row, item);
    list->setCurrentItem(item);
    refreshSequenceRows();
    setEditing(true);
}

// Builds the widget shown over a list item: optional warning icon, title and a button with the
// step menu. The menu states are fixed at build time, so rows have to be rebuilt after a move,
// insertion or deletion.
QWidget *MacroEditorDialog::buildRowWidget(int row, const MacroStep &step, bool hasIssues, const QString &text)
{
    QListWidget *list = m_ui->sequenceList;
    // Tags an object with the step id and routes its events through eventFilter(), which makes the
    // row current when a tagged part is pressed.
    auto mark = [this, &step](QObject *object) {
        object->setProperty(kInstanceProperty, step.id);
        object->installEventFilter(this);
    };
    auto *widget = new QWidget(list);
    widget->setObjectName(QStringLiteral("sequenceRow"));
    widget->setAttribute(Qt::WA_StyledBackground);
    mark(widget);
    widget->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(6);
    if (hasIssues) {
        auto *warning = new QLabel(widget);
        warning->setFixedSize(16, 16);
        warning->setAlignment(Qt::AlignCenter);
        warning->setPixmap(MacroEditorStyle::makeWarningPixmap(16));
        warning->setToolTip(QCoreApplication::translate("MacroEditorDialog", "This step has issues"));
        mark(warning);
        layout->addWidget(warning, 0, Qt::AlignVCenter);
    }
    auto *label = new QLabel(text, widget);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mark(label);
    layout->addWidget(label, 1);

    auto *button = new QToolButton(widget);
    button->setObjectName(QStringLiteral("stepActionsButton"));
    button->setFixedSize(34, 22);
    button->setAutoRaise(true);
    button->setToolTip(QCoreApplication::translate("MacroEditorDialog", "Step actions"));
    button->setStyleSheet(QStringLiteral("QToolButton {  border: 0;  background: transparent;  padding: 0px;}"
                                         "QToolButton:hover {  background: rgba(15, 23, 42, 0.12);  border-radius: 4px;}"
                                         "QToolButton::menu-indicator { image: none; width: 0px; }"));
    button->setPopupMode(QToolButton::InstantPopup);
    mark(button);
    auto *dots = new QHBoxLayout(button);
    dots->setContentsMargins(8, 0, 8, 0);
    dots->setSpacing(3);
    for (int i = 0; i < 3; ++i) {
        auto *dot = new QFrame(button);
        dot->setFixedSize(4, 4);
        dot->setStyleSheet(QStringLiteral("background: #0f172a; border-radius: 2px;"));
        mark(dot);
        dots->addWidget(dot, 0, Qt::AlignCenter);
    }
    layout->addWidget(button, 0, Qt::AlignVCenter);

    auto *menu = new QMenu(button);
    // The menu outlives the step reference, so the lambdas keep the id instead.
    const int id = step.id;
    // Looks the row up by id when the action runs, as the row number from building time may be out
    // of date by then.
    auto selectOwnRow = [this, id] {
        QListWidget *l = m_ui->sequenceList;
        for (int r = 0; r < l->count(); ++r) {
            if (l->item(r)->data(StepIdRole).toInt() == id) {
                l->setCurrentRow(r);
                return;
            }
        }
    };
    QAction *duplicate = menu->addAction(QCoreApplication::translate("MacroEditorDialog", "Duplicate"));
    QAction *up = menu->addAction(QCoreApplication::translate("MacroEditorDialog", "Move up"));
    QAction *down = menu->addAction(QCoreApplication::translate("MacroEditorDialog", "Move down"));
    menu->addSeparator();
    QAction *remove = menu->addAction(QCoreApplication::translate("MacroEditorDialog", "Delete"));
    up->setEnabled(row > 0);
    down->setEnabled(row < list->count() - 1);
    // Queued: the row widget that owns the menu is replaced by the refresh these run.
    connect(duplicate, &QAction::triggered, this, [this, selectOwnRow] {
        selectOwnRow();
        duplicateCurrentStep();
    }, Qt::QueuedConnection);
    connect(up, &QAction::triggered, this, [this, selectOwnRow] {
        selectOwnRow();
        moveCurrentStepTo(m_ui->sequenceList->currentRow() - 1);
    }, Qt::QueuedConnection);
    connect(down, &QAction::triggered, this, [this, selectOwnRow] {
        selectOwnRow();
        moveCurrentStepTo(m_ui->sequenceList->currentRow() + 1);
    }, Qt::QueuedConnection);
    connect(remove, &QAction::triggered, this, [this, selectOwnRow] {
        selectOwnRow();
        deleteCurrentStep();
    }, Qt::QueuedConnection);
    button->setMenu(menu);

    if (list->item(row) == list->currentItem())
        label->setStyleSheet(QStringLiteral("color: #0f172a;"));
    return widget;
}

// Rebuilds the widgets of all rows, since a single change can alter numbers, issues and menu
// states in other rows. Earlier row widgets are replaced, so pointers to them must not be kept.
void MacroEditorDialog::refreshSequenceRows()
{
    QListWidget *list = m_ui->sequenceList;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        const MacroStep step = m_stepsById.value(item->data(StepIdRole).toInt());
        const bool hasIssues = !issuesForStep(step, row).isEmpty();
        const QString title = commandTitle(step.commandId);
        // Row 0 reads "1. Title"; a row with issues shows the warning icon in place of the number.
        const QString text = hasIssues ? title : QStringLiteral("%1. %2").arg(row + 1).arg(title);
        item->setText(text);
        item->setIcon(QIcon());
        // The row widget draws the title, so the item's own text is made invisible to keep it from
        // showing through.
        item->setForeground(QBrush(Qt::transparent, Qt::SolidPattern));
        item->setData(Qt::BackgroundRole, QVariant());
        QWidget *widget = buildRowWidget(row, step, hasIssues, text);
        list->setItemWidget(item, widget);
        applySequenceRowBackground(row);
    }
}

// Colours one row: the running mark wins over the selection, and white is used otherwise. A row
// out of range, such as -1 for no running step, is ignored.
void MacroEditorDialog::applySequenceRowBackground(int row)
{
    QListWidget *list = m_ui->sequenceList;
    if (!list || row < 0 || row >= list->count())
        return;
    QListWidgetItem *item = list->item(row);
    item->setData(Qt::BackgroundRole, QVariant());
    QWidget *widget = list->itemWidget(item);
    if (!widget)
        return;
    QColor colour(QStringLiteral("#ffffff"));
    if (row == m_runningStepRow)
        colour = QColor(QStringLiteral("#d9f7df"));
    else if (item->isSelected())
        colour = QColor(QStringLiteral("#b9ddff"));
    setRowBackground(widget, colour);
    widget->update();
}

void MacroEditorDialog::setRunningStep(int row)
{
    QListWidget *list = m_ui->sequenceList;
    if (row < 0 || !list || row >= list->count())
        return;
    const int old = m_runningStepRow;
    m_runningStepRow = row;
    list->clearSelection();
    // On the first step of a run each row is repainted, as any of them may have carried the
    // selection colour just cleared. After that just two rows change: going from 2 to 3 repaints 2
    // as normal and 3 as running.
    if (old >= 0) {
        if (old != row)
            applySequenceRowBackground(old);
        applySequenceRowBackground(row);
    } else {
        for (int r = 0; r < list->count(); ++r)
            applySequenceRowBackground(r);
    }
}

// Ends the run marks and selects the given row; a row out of range keeps the current row. The
// running row is reset first so that the refresh paints no row as running.
void MacroEditorDialog::finishRunningSteps(int row)
{
    m_runningStepRow = -1;
    QListWidget *list = m_ui->sequenceList;
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
    }
    refreshSequenceRows();
}

void MacroEditorDialog::clearRunningSteps()
{
    const int old = m_runningStepRow;
    m_runningStepRow = -1;
    applySequenceRowBackground(old);
}

void MacroEditorDialog::deleteCurrentStep()
{
    QListWidget *list = m_ui->sequenceList;
    QListWidgetItem *item = list->currentItem();
    if (!item)
        return;
    syncCurrentStepFromSettings();
    m_stepsById.remove(item->data(StepIdRole).toInt());
    delete list->takeItem(list->row(item));
    refreshSequenceRows();
    // Loads the step that is now current, or the empty panel, so that the panel no longer refers
    // to the deleted id.
    updateSettingsPanel();
    setEditing(true);
}

// The target is the final row, not a gap between rows: taking B from A, B, C, D and inserting it
// at 3 gives A, C, D, B. A missing current row or a target out of range does nothing.
void MacroEditorDialog::moveCurrentStepTo(int target)
{
    QListWidget *list = m_ui->sequenceList;
    const int row = list->currentRow();
    if (row < 0 || target < 0 || target >= list->count())
        return;
    syncCurrentStepFromSettings();
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(target, item);
    list->setCurrentItem(item);
    refreshSequenceRows();
    setEditing(true);
}

void MacroEditorDialog::moveCurrentStep(int delta)
{
    moveCurrentStepTo(m_ui->sequenceList->currentRow() + delta);
}

void MacroEditorDialog::duplicateCurrentStep()
{
    const MacroStep *step = currentStep();
    if (!step)
        return;
    // Copied first, because inserting the new step can invalidate a pointer into m_stepsById.
    const MacroStep copy = *step;
    addCommandToSequence(copy.commandId, m_ui->sequenceList->currentRow() + 1, &copy);
}

// Empties the macro but leaves the file path and edited mark alone; callers such as newMacro() and
// loadMacroFromPath() set them afterwards.
void MacroEditorDialog::clearMacro()
{
    m_runningStepRow = -1;
    m_ui->sequenceList->clear();
    m_stepsById.clear();
    m_loadedStepId = 0;
    refreshSequenceRows();
    updateSettingsPanel();
    forgetCheckResult();
}

// Returns true when the caller may go on: nothing is unsaved, or the user chose Discard. Enter
// picks Cancel, which keeps the macro.
bool MacroEditorDialog::confirmDiscardChanges()
{
    if (!m_editing)
        return true;
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("MacroEditorDialog", "Unsaved macro"),
                    QCoreApplication::translate("MacroEditorDialog", "The current macro has unsaved changes. Discard them?"),
                    QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Discard;
}

void MacroEditorDialog::newMacro()
{
    if (!confirmDiscardChanges())
        return;
    clearMacro();
    m_currentFilePath.clear();
    setEditing(false);
}

QObject *MacroEditorDialog::dragSource(const QDropEvent *event) const
{
    return event->source();
}

// Does two jobs: a press on a part of a row makes that row current and still reaches the part, and
// a drag from the command tree over the list is handled here in full.
bool MacroEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const int id = watched->property(kInstanceProperty).toInt();
        if (id > 0) {
            QListWidget *list = m_ui->sequenceList;
            for (int r = 0; r < list->count(); ++r) {
                if (list->item(r)->data(StepIdRole).toInt() == id) {
                    list->setCurrentRow(r);
                    break;
                }
            }
        }
    }
    QListWidget *list = m_ui->sequenceList;
    QTreeWidget *tree = m_ui->availableTree;
    if (list && tree && watched == list->viewport()
        && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QObject *source = dragSource(drop);
        QTreeWidgetItem *current = tree->currentItem();
        const QString id = current ? current->data(0, CommandIdRole).toString() : QString();
        if ((source == tree || source == tree->viewport()) && !id.isEmpty()) {
            if (type == QEvent::Drop) {
                const QPoint p = drop->position().toPoint();
                const QModelIndex index = list->indexAt(p);
                int row = list->count();
                if (index.isValid()) {
                    // The lower half of a row means after it. For row 2 from y 52 to 77 the middle
                    // is 64: y 64 inserts at 2, y 65 at 3.
                    const QRect rect = list->visualRect(index);
                    row = index.row() + (p.y() > (rect.top() + rect.bottom()) / 2 ? 1 : 0);
                }
                if (!m_running)
                    addCommandToSequence(id, row, nullptr);
            }
            // Accepted and consumed, also while a macro runs, so the list's own drop handling does
            // not act on it.
            drop->acceptProposedAction();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
