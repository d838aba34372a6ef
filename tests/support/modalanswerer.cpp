/*
 * Answers modal widgets while the test code that opened them is blocked: their nested event loop
 * keeps the timer running, and poll() looks for the active one every 10 ms. A test therefore
 * queues its steps before it triggers the dialog. poll() hands the widget to a queued call, which
 * runs actOn() and with it the first step; a step that returns false goes back to the front.
 * Cancels of progress dialogs are counted apart from the steps, and m_queued keeps a second call
 * from being posted while one is waiting.
 */
#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent)
{
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer->start();
}

void ModalAnswerer::answer(const QString &buttonText)
{
    // The text is captured by value, since the step runs long after this call has returned.
    act([buttonText](QWidget *modal) { return pressButton(modal, buttonText); });
}

void ModalAnswerer::answerAll(const QStringList &buttonTexts)
{
    for (const QString &text : buttonTexts)
        answer(text);
}

void ModalAnswerer::answerRole(QDialogButtonBox::ButtonRole role)
{
    act([role](QWidget *modal) { return pressRole(modal, role); });
}

void ModalAnswerer::fillInput(const QString &value)
{
    act([value](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        if (!dialog)
            return false;
        // The input mode picks the setter. Text that is no number converts to 0, which the dialog
        // then limits to its range.
        switch (dialog->inputMode()) {
        case QInputDialog::IntInput:
            dialog->setIntValue(value.toInt());
            break;
        case QInputDialog::DoubleInput:
            dialog->setDoubleValue(value.toDouble());
            break;
        case QInputDialog::TextInput:
            dialog->setTextValue(value);
            break;
        }
        dialog->accept();
        return true;
    });
}

void ModalAnswerer::chooseFiles(const QStringList &paths)
{
    act([paths](QWidget *modal) { return fillFileDialog(modal, paths); });
}

void ModalAnswerer::chooseFile(const QString &path)
{
    chooseFiles({path});
}

void ModalAnswerer::chooseFolder(const QString &path)
{
    chooseFiles({path});
}

void ModalAnswerer::cancelChooser()
{
    act([](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        dialog->reject();
        return true;
    });
}

ModalAnswerer::Action ModalAnswerer::noteStartFolder(QString *started)
{
    // Returned, not queued: the caller passes it to act(), and the string behind started has to
    // live until the step has run.
    return [started](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        *started = dialog->directory().absolutePath();
        dialog->reject();
        return true;
    };
}

bool ModalAnswerer::fillFileDialog(QWidget *modal, const QStringList &paths)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    // An empty list is refused like a foreign widget, so a queued step with no paths stays at the
    // front.
    if (!dialog || paths.isEmpty())
        return false;
    const bool folder = dialog->fileMode() == QFileDialog::Directory;
    // A folder chooser is moved into the chosen folder itself, a file dialog into the folder of
    // the first file.
    dialog->setDirectory(folder ? paths.first() : QFileInfo(paths.first()).absolutePath());
    // What the user clicked in the views would take precedence over the typed names.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(dialog->findChild<QListView *>()),
                                    static_cast<QAbstractItemView *>(dialog->findChild<QTreeView *>())}) {
        if (view && view->selectionModel())
            view->selectionModel()->clearSelection();
    }
    // The object name used inside Qt's own dialog; where no such field exists, the dialog is not
    // accepted.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return false;
    QString typed;
    if (paths.size() == 1) {
        typed = QDir::cleanPath(paths.first());
    } else {
        // Several names go in quoted, as in "/t/a.bin" "/t/b.bin", the form the dialog splits into
        // separate files.
        QStringList quoted;
        for (const QString &path : paths)
            quoted << QLatin1Char('"') + QDir::cleanPath(path) + QLatin1Char('"');
        typed = quoted.join(QLatin1Char(' '));
    }
    // Typed without the completer's reaction, which would select files in the view.
    {
        const QSignalBlocker blocker(edit);
        edit->setText(typed);
    }
    // What the dialog's Open (Save, Choose) button does; QFileDialog keeps accept() protected.
    static_cast<QDialog *>(dialog)->accept();
    return true;
}

void ModalAnswerer::act(const Action &action)
{
    m_steps.append(action);
}

void ModalAnswerer::cancelProgress()
{
    ++m_progressCancels;
}

// Applied to both sides of a comparison, so "&Yes" and "Yes" match.
static QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// click() does nothing on a disabled button, yet the step would count as done; refusing it leaves
// the step waiting until the button can be used.
static bool usable(const QAbstractButton *button)
{
    return button->isVisible() && button->isEnabled();
}

bool ModalAnswerer::pressButton(QWidget *modal, const QString &buttonText)
{
    const auto buttons = modal->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (plain(button->text()) == plain(buttonText) && usable(button)) {
            // Returns only after the connected slots have run, including any further modal widget
            // they open and wait for.
            button->click();
            return true;
        }
    }
    return false;
}

bool ModalAnswerer::pressRole(QWidget *modal, QDialogButtonBox::ButtonRole role)
{
    // A message box has a role enum of its own, hence the comparison as int. Without a match the
    // search ends here.
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        const auto buttons = box->buttons();
        for (QAbstractButton *button : buttons) {
            if (int(box->buttonRole(button)) == int(role) && usable(button)) {
                button->click();
                return true;
            }
        }
        return false;
    }
    const auto boxes = modal->findChildren<QDialogButtonBox *>();
    for (QDialogButtonBox *box : boxes) {
        const auto buttons = box->buttons();
        for (QAbstractButton *button : buttons) {
            if (box->buttonRole(button) == role && usable(button)) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

void ModalAnswerer::poll()
{
    // This early return emits no looked(): there is nothing to do, or the queued call will emit
    // it.
    if ((m_steps.isEmpty() && m_progressCancels == 0) || m_queued)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *progress = qobject_cast<QProgressDialog *>(modal); progress && m_progressCancels > 0) {
        m_queued = true;
        QMetaObject::invokeMethod(this, [this, progress = QPointer<QProgressDialog>(progress)] {
            m_queued = false;
            // The dialog may have closed or been deleted since the look. The cancel is then not
            // used up and serves the next progress dialog.
            if (progress && progress == QApplication::activeModalWidget()) {
                --m_progressCancels;
                m_seen.append(progress->windowTitle());
                progress->cancel();
            }
            emit looked();
        }, Qt::QueuedConnection);
        return;
    }
    if (!modal || qobject_cast<QProgressDialog *>(modal) || m_steps.isEmpty()) {
        emit looked();
        return;
    }
    // Acted on from the event loop, not from the timer's slot: Qt delivers no timer event
    // to a slot that is still running, so a box opened from inside the action (a button's
    // clicked signal) would never be answered.
    m_queued = true;
    QMetaObject::invokeMethod(this, [this, modal = QPointer<QWidget>(modal)] {
        // Cleared before the action runs: if that action opens another box and blocks in it,
        // poll() can still queue the call that answers the inner one.
        m_queued = false;
        if (modal && modal == QApplication::activeModalWidget() && !m_steps.isEmpty())
            actOn(modal);
        emit looked();
    }, Qt::QueuedConnection);
}

void ModalAnswerer::actOn(QWidget *modal)
{
    // Read before the step runs, as the step may close the widget or change its texts.
    QString text = modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        text += QLatin1Char('\n') + box->text();
    // Taken off the queue first: the action may open the next modal widget and so re-enter;
    // the texts keep the order in which the widgets came.
    const Action step = m_steps.takeFirst();
    // If box A's step opens box B, B is recorded at index 0 while A's step is still running;
    // inserting A at its remembered index 0 gives A, B.
    const qsizetype at = m_seen.size();
    if (step(modal))
        m_seen.insert(at, text);
    else
        m_steps.prepend(step);
}
