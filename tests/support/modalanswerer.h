#pragma once

#include <QDialogButtonBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Drives modal boxes and dialogs from a test. Steps are queued and taken in order: whenever a
// modal widget is active, the first step is tried on it and, once it has acted, it is dropped
// and the widget's texts are recorded. Progress dialogs are never answered: a step waits for
// the box that follows them.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    // Acts on the active modal widget; returns false to wait for another one.
    using Action = std::function<bool(QWidget *modal)>;

    explicit ModalAnswerer(QObject *parent = nullptr);

    // Presses the button whose text (mnemonics removed) is buttonText in the next modal widget.
    void answer(const QString &buttonText);
    // Several boxes in a row, answered in order.
    void answerAll(const QStringList &buttonTexts);
    // Presses the button with the given role (QMessageBox and QDialogButtonBox roles agree).
    void answerRole(QDialogButtonBox::ButtonRole role);
    // Fills the next input dialog (text, or the number for an integer or decimal dialog) and
    // accepts it.
    void fillInput(const QString &value);
    // Qt's own file and folder choosers (the offscreen platform has no native ones): the next
    // file dialog gets the given absolute paths typed in and is accepted, as a user would
    // confirm them. chooseFiles for an open-files dialog, chooseFile for one file to open or
    // save (a save dialog asks its own overwrite question for an existing file), chooseFolder
    // for a folder chooser; cancelChooser rejects the next file dialog.
    void chooseFiles(const QStringList &paths);
    void chooseFile(const QString &path);
    void chooseFolder(const QString &path);
    void cancelChooser();
    // Anything else: a dialog of a given kind set up by the test.
    void act(const Action &action);
    // Cancels the next progress dialog (the steps above pass over progress dialogs).
    void cancelProgress();

    // Helpers for actions.
    static bool pressButton(QWidget *modal, const QString &buttonText);
    static bool pressRole(QWidget *modal, QDialogButtonBox::ButtonRole role);
    // Types paths into a QFileDialog and accepts it; false for any other widget.
    static bool fillFileDialog(QWidget *modal, const QStringList &paths);
    // An action that notes the folder the next file dialog starts in and rejects it.
    static Action noteStartFolder(QString *started);

    // Texts seen so far: window title + "\n" + the box text (QMessageBox) or the title only.
    QStringList seen() const { return m_seen; }
    int pending() const { return int(m_steps.size()) + m_progressCancels; }

Q_SIGNALS:
    // After every look for a modal widget, acted on or not.
    void looked();

private:
    void poll();
    void actOn(QWidget *modal);

    QList<Action> m_steps;
    int m_progressCancels = 0;
    QStringList m_seen;
    bool m_queued = false;
};
