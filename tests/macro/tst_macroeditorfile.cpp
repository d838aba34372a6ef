// The editor's file commands: open, save, save as and the discard question, with their dialogs
// and boxes; and the port the main window hands to an editor.
#include "teststart.h"
#include "macroeditordialog.h"
#include "macrofile.h"
#include "mainsettings.h"
#include "modalanswerer.h"

#include <QtWidgets>
#include <QTest>

#include <sys/stat.h>

using PortEntry = MacroEditorDialog::PortEntry;

namespace {

// MACRO_FIXTURES has to be a string literal, because it is joined with the slash at compile time;
// name is read as Latin-1.
QString fixturePath(const char *name)
{
    return QStringLiteral(MACRO_FIXTURES "/") + QLatin1String(name);
}

// Gives one "command:id" entry per row, such as "vek_on:5". The id comes from the list item, but
// the command is read through currentStep(), so each row has to be made current first. The call
// therefore leaves the last row selected, whatever was selected before.
QStringList commandIds(MacroEditorDialog &editor)
{
    QStringList ids;
    auto *list = editor.findChild<QListWidget *>(QStringLiteral("sequenceList"));
    for (int row = 0; row < list->count(); ++row) {
        const int id = list->item(row)->data(MacroEditorDialog::StepIdRole).toInt();
        list->setCurrentRow(row);
        ids << QStringLiteral("%1:%2").arg(editor.currentStep()->commandId).arg(id);
    }
    return ids;
}

// Drops the ids, which differ from load to load, so that a test can compare plain command names:
// "vek_on:5" becomes "vek_on".
QStringList commandsOnly(MacroEditorDialog &editor)
{
    QStringList ids;
    for (const QString &entry : commandIds(editor))
        ids << entry.section(QLatin1Char(':'), 0, 0);
    return ids;
}

// Chooses path in the next file dialog and notes the folder it started in.
ModalAnswerer::Action choose(const QString &path, QString *startFolder = nullptr)
{
    // The result tells whether the modal was handled: false if it is not a file dialog or has no
    // name field, true once it was cancelled or is about to be accepted. Both parameters are
    // captured by value, so the string behind startFolder must outlive the action.
    return [path, startFolder](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        if (startFolder)
            *startFolder = dialog->directory().absolutePath();
        // An empty path stands for cancelling. The start folder is noted before this, so a test
        // can learn it without picking a file.
        if (path.isEmpty()) {
            dialog->reject();
            return true;
        }
        // Typed as a user would.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // The field is looked up by the object name it has in Qt's own file dialog widget.
        if (!name)
            return false;
        name->setText(path);
        // Invoked by name because accept() is protected in QFileDialog, and queued so that the
        // dialog closes only after this action has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    };
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a test once per row of
// the function with the same name plus _data. The tests share one folder and the main settings
// store, so init() resets the settings, while files made by one test stay there for the next.
class TestMacroEditorFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void openFailuresLeaveTheMacro_data();
    void openFailuresLeaveTheMacro();
    void largestMacroLoads();
    void filesLoadWithNewIds_data();
    void filesLoadWithNewIds();
    void openAsksBeforeDiscarding();
    void saveAsNamesAndSave_data();
    void saveAsNamesAndSave();
    void failedSaveKeepsTheOldFile();
    void dialogsStartInTheSettingsFolder();
    void missingMacroFolderThenTheLastFolder();
    void preferredPort();

private:
    // Created with the test object and deleted with it, not once per test, so the tests use
    // different file names inside it.
    QTemporaryDir m_dir;
};

// Runs before each test and each data row, but after the _data function has built its rows. Those
// functions may therefore use m_dir, which exists from construction, but not the settings made
// here.
void TestMacroEditorFile::init()
{
    QVERIFY(m_dir.isValid());
    // The lister is static and so applies to every editor; setting it again here undoes the one
    // preferredPort() leaves behind. The single fixed port keeps the tests independent of the
    // machine's own ports.
    MacroEditorDialog::setPortLister([] { return QList<PortEntry>{{QStringLiteral("ttyS0"), QString(), QString()}}; });
    mainSettingsStore().setValue(QStringLiteral("paths/macro"), m_dir.path());
    // Removing a key also removes everything below it, so no dialog folder remembered by an
    // earlier test can decide where the next dialog starts.
    mainSettingsStore().remove(QStringLiteral("fileDialogs"));
}

// Each row pairs a path that must be refused with the one box expected for it, written as the
// title, a line break and the text.
void TestMacroEditorFile::openFailuresLeaveTheMacro_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("box");

    const QString missing = QDir::temp().filePath(QStringLiteral("no-such-folder-xq/missing.mcx"));
    QTest::newRow("missing") << missing << "Open macro\nCould not open macro file:\n" + missing;
    QTest::newRow("format version 2") << fixturePath("format-version-2.mcx")
                                      << "Open macro\nThe selected file is not a valid macro file.";
    QTest::newRow("json array") << fixturePath("top-level-array.json")
                                << "Open macro\nThe selected file is not a valid macro file.";

    // Nothing but a regular file is opened: a pipe would block the start until a writer came.
    const QString notRegular = QStringLiteral("\n\nIt is not a regular file.");
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.mcx"));
    // mkfifo() fails if the name is already taken.
    QFile::remove(pipe);
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QTest::newRow("pipe") << pipe << "Open macro\nCould not open macro file:\n" + pipe + notRegular;
    const QString link = m_dir.filePath(QStringLiteral("zero.mcx"));
    QFile::remove(link);
    // The link itself looks like an ordinary .mcx name; only its target tells that it is a device.
    // Reading /dev/zero to its end would never finish.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
    QTest::newRow("link to a device") << link << "Open macro\nCould not open macro file:\n" + link + notRegular;
    QTest::newRow("folder") << m_dir.path() << "Open macro\nCould not open macro file:\n" + m_dir.path() + notRegular;

    // More steps than the editor takes: refused before a row is built.
    QList<MacroCatalogue::MacroStep> steps;
    // Runs up to and including MaxSteps, which makes one step too many: a limit of 4 would give 5
    // steps, for i from 0 to 4.
    for (int i = 0; i <= MacroFile::MaxSteps; ++i)
        steps.append(MacroCatalogue::newStep(QStringLiteral("vek_on"), QDateTime(QDate(2026, 1, 1), QTime(8, 0))));
    const QString large = m_dir.filePath(QStringLiteral("large.mcx"));
    // The writer does not apply the limit, so the oversized file can be made with it; the refusal
    // has to come from opening.
    QVERIFY(MacroFile::writeFile(large, steps).ok);
    QTest::newRow("too many steps") << large
                                    << QStringLiteral("Open macro\nThe macro holds %1 steps; at most %2 steps can be opened.")
                                           .arg(MacroFile::MaxSteps + 1)
                                           .arg(MacroFile::MaxSteps);
}

// Counterpart of the "too many steps" row: exactly MaxSteps steps must still open, so together the
// two pin the limit from both sides.
void TestMacroEditorFile::largestMacroLoads()
{
    // The rows are built once for the whole file: a refresh per step took minutes for this many.
    QList<MacroCatalogue::MacroStep> steps;
    // The commands alternate, with vek_on at odd indexes. The last index is MaxSteps - 1, so the
    // check for vek_on below holds only while MaxSteps is even: with 4 steps, index 3 is vek_on.
    for (int i = 0; i < MacroFile::MaxSteps; ++i)
        steps.append(MacroCatalogue::newStep(i % 2 ? QStringLiteral("vek_on") : QStringLiteral("vek_off"),
                                             QDateTime(QDate(2026, 1, 1), QTime(8, 0))));
    const QString path = m_dir.filePath(QStringLiteral("largest.mcx"));
    QVERIFY(MacroFile::writeFile(path, steps).ok);
    MacroEditorDialog editor;
    QVERIFY(editor.loadMacroFromPath(path));
    auto *list = editor.findChild<QListWidget *>(QStringLiteral("sequenceList"));
    QCOMPARE(list->count(), MacroFile::MaxSteps);
    // A load leaves the last step current, which is also why currentStep() below can be read
    // without selecting a row.
    QCOMPARE(list->currentRow(), MacroFile::MaxSteps - 1);
    // itemWidget() is null for a row that never got its widget, so the first and the last row
    // stand for the whole range.
    QVERIFY(list->itemWidget(list->item(0)));
    QVERIFY(list->itemWidget(list->item(MacroFile::MaxSteps - 1)));
    QCOMPARE(editor.currentStep()->commandId, QStringLiteral("vek_on"));
    QVERIFY(!editor.isEditing());
}

// The editor starts with an unsaved step, so a refused file has something to damage: steps and
// their ids, path, edited state and title must all come through unchanged.
void TestMacroEditorFile::openFailuresLeaveTheMacro()
{
    QFETCH(QString, path);
    QFETCH(QString, box);
    MacroEditorDialog editor;
    editor.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    const QStringList before = commandIds(editor);
    const QString title = editor.windowTitle();
    ModalAnswerer answerer;
    // Queued before the load, because the box blocks inside loadMacroFromPath() until it is
    // answered.
    answerer.answer(QStringLiteral("OK"));
    QVERIFY(!editor.loadMacroFromPath(path));
    QCOMPARE(answerer.seen(), QStringList{box});
    // Entries include the ids, so this also fails if the same commands were rebuilt as new steps.
    QCOMPARE(commandIds(editor), before);
    QVERIFY(editor.currentFilePath().isEmpty());
    QVERIFY(editor.isEditing());
    QCOMPARE(editor.windowTitle(), title);
}

// Unknown commands are skipped and counted in a box, while the known steps still load. A file
// without steps is a valid macro: it loads without a box and leaves the list empty.
void TestMacroEditorFile::filesLoadWithNewIds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("stream with an unknown step")
        << fixturePath("two-steps-and-unknown.mcx") << QStringList{"transmit_parameters", "receive_measurement"}
        << QStringList{"Open macro\n1 step(s) with unknown commands were skipped."};
    QTest::newRow("json example") << fixturePath("mixed-steps.json") << QStringList{"vek_clock_set", "start_later"}
                                  << QStringList{"Open macro\n1 step(s) with unknown commands were skipped."};
    QTest::newRow("stream without steps") << fixturePath("no-steps.mcx") << QStringList() << QStringList();
    QTest::newRow("json without steps") << fixturePath("no-steps.json") << QStringList() << QStringList();
}

void TestMacroEditorFile::filesLoadWithNewIds()
{
    QFETCH(QString, path);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, boxes);
    MacroEditorDialog editor;
    // Gives the load a step to replace and an edited state to clear; the path is opened directly,
    // so no discard question comes up.
    editor.addCommandToSequence(QStringLiteral("vek_off"), -1, nullptr);
    const QStringList old = commandIds(editor);
    ModalAnswerer answerer;
    // One answer for each of the two loads below. Rows that expect no box leave both unused.
    answerer.answerAll({QStringLiteral("OK"), QStringLiteral("OK")});
    QVERIFY(editor.loadMacroFromPath(path));
    // Checked before the second load, which would add its own box to the list.
    QCOMPARE(answerer.seen(), boxes);
    QCOMPARE(commandsOnly(editor), commands);
    QCOMPARE(editor.currentFilePath(), path);
    QVERIFY(!editor.isEditing());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Macro editor - ") + QFileInfo(path).fileName());

    // Loaded again: the same steps under new ids.
    const QStringList first = commandIds(editor);
    QVERIFY(editor.loadMacroFromPath(path));
    const QStringList second = commandIds(editor);
    QCOMPARE(second.size(), first.size());
    // Both loads give the same commands, so an entry found in first would mean that an id was used
    // again. Without steps the loop has nothing to check.
    for (const QString &entry : second)
        QVERIFY(!first.contains(entry) && !old.contains(entry));
}

void TestMacroEditorFile::openAsksBeforeDiscarding()
{
    MacroEditorDialog editor;
    editor.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    QVERIFY(editor.isEditing());
    const QString question = QStringLiteral("Unsaved macro\nThe current macro has unsaved changes. Discard them?");
    {
        // The block ends this answerer before the next one is created, so that only one is alive
        // at a time.
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("Cancel"));
        editor.openMacro();
        QCOMPARE(answerer.seen(), QStringList{question});
        // Only the question was seen, so Cancel must stop the command before the file dialog
        // opens.
        QCOMPARE(commandsOnly(editor), QStringList{"vek_on"});
        QVERIFY(editor.isEditing());
    }
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Discard"));
    // The answers are used in the order the modals appear: the question, the file dialog, then the
    // box about the skipped step in this fixture.
    answerer.act(choose(fixturePath("mixed-steps.json")));
    answerer.answer(QStringLiteral("OK"));
    editor.openMacro();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().first(), question);
    QCOMPARE(commandsOnly(editor), (QStringList{"vek_clock_set", "start_later"}));
    QVERIFY(!editor.isEditing());
}

// The suffix is compared without regard to case and is otherwise appended, never swapped:
// "first.MCX" stays as typed, while "third.txt" becomes "third.txt.mcx".
void TestMacroEditorFile::saveAsNamesAndSave_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    QTest::newRow("capital suffix kept") << "first.MCX" << "first.MCX";
    QTest::newRow("suffix added") << "second" << "second.mcx";
    QTest::newRow("other suffix") << "third.txt" << "third.txt.mcx";
}

void TestMacroEditorFile::saveAsNamesAndSave()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    MacroEditorDialog editor;
    editor.addCommandToSequence(QStringLiteral("stop_saving"), -1, nullptr);
    // Save without a path asks for one.
    ModalAnswerer answerer;
    answerer.act(choose(m_dir.filePath(typed)));
    editor.saveMacro();
    QTRY_COMPARE(answerer.pending(), 0);
    const QString path = m_dir.filePath(written);
    QCOMPARE(editor.currentFilePath(), path);
    QVERIFY(!editor.isEditing());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Macro editor - ") + written);
    QCOMPARE(commandsOnly(editor), QStringList{"stop_saving"});
    // Read back from disk through MacroFile, so the check does not rest on what the editor says
    // about itself.
    const MacroFile::ReadResult read = MacroFile::readFile(path);
    QVERIFY(read.ok);
    QCOMPARE(read.steps.size(), 1);

    // Save with a path writes there, without a dialog.
    editor.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Macro editor - ") + written + QLatin1Char('*'));
    editor.saveMacro();
    // Still the one dialog from the first save; the second save opened nothing.
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(!editor.isEditing());
    QCOMPARE(MacroFile::readFile(path).steps.size(), 2);
}

// A save that fails must leave the editor on its earlier file and still marked as edited, so that
// the newer step is not taken for saved.
void TestMacroEditorFile::failedSaveKeepsTheOldFile()
{
    MacroEditorDialog editor;
    editor.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    const QString path = m_dir.filePath(QStringLiteral("kept.mcx"));
    QVERIFY(editor.saveMacroToPath(path));
    const QByteArray old = contents(path);
    editor.addCommandToSequence(QStringLiteral("vek_off"), -1, nullptr);

    // A folder stands where the temporary file would go: the commit cannot happen.
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    // mkpath() makes x.mcx itself a folder, so the name the save is aimed at is already taken by a
    // directory.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/x.mcx")));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    QVERIFY(!editor.saveMacroToPath(blocked + QStringLiteral("/x.mcx")));
    QCOMPARE(answerer.seen(), QStringList{"Save macro\nCould not write macro file:\n" + blocked + "/x.mcx"});
    QCOMPARE(editor.currentFilePath(), path);
    QVERIFY(editor.isEditing());
    QCOMPARE(contents(path), old);
}

void TestMacroEditorFile::dialogsStartInTheSettingsFolder()
{
    const QString macros = m_dir.filePath(QStringLiteral("macros"));
    QVERIFY(QDir().mkpath(macros));
    mainSettingsStore().setValue(QStringLiteral("paths/macro"), macros);
    MacroEditorDialog editor;
    QString started;
    ModalAnswerer answerer;
    answerer.act(choose(QString(), &started));
    // Queued, so the command starts from the event loop that QTRY_COMPARE runs while it waits. The
    // editor has no unsaved steps, so the file dialog is the first modal to appear.
    QMetaObject::invokeMethod(&editor, &MacroEditorDialog::openMacro, Qt::QueuedConnection);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(started, macros);

    // With a current file, the dialog starts there.
    const QString other = m_dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    // Saving makes this the current file, whose folder now takes precedence over the one in the
    // settings.
    QVERIFY(editor.saveMacroToPath(other + QStringLiteral("/m.mcx")));
    answerer.act(choose(QString(), &started));
    QMetaObject::invokeMethod(&editor, &MacroEditorDialog::saveMacroAs, Qt::QueuedConnection);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(started, other);
}

// The settings' macro folder does not exist yet: the home folder, never the working
// directory; once a macro was opened, its folder.
void TestMacroEditorFile::missingMacroFolderThenTheLastFolder()
{
    mainSettingsStore().setValue(QStringLiteral("paths/macro"), m_dir.filePath(QStringLiteral("not yet made")));
    QString started;
    ModalAnswerer answerer;
    {
        // Both editors of this block are gone before the fresh one is made, so the folder it
        // starts in cannot come from an editor that is still open.
        MacroEditorDialog editor;
        answerer.act(choose(QString(), &started));
        QMetaObject::invokeMethod(&editor, &MacroEditorDialog::saveMacroAs, Qt::QueuedConnection);
        QTRY_COMPARE(answerer.pending(), 0);
        QCOMPARE(started, QDir::homePath());

        const QString picked = m_dir.filePath(QStringLiteral("picked"));
        QVERIFY(QDir().mkpath(picked));
        MacroEditorDialog other;
        // Written by a second editor so that the first one still has no current file when it opens
        // this one.
        QVERIFY(other.saveMacroToPath(picked + QStringLiteral("/m.mcx")));
        answerer.act(choose(picked + QStringLiteral("/m.mcx")));
        QMetaObject::invokeMethod(&editor, &MacroEditorDialog::openMacro, Qt::QueuedConnection);
        QTRY_COMPARE(answerer.pending(), 0);
    }
    MacroEditorDialog fresh;
    answerer.act(choose(QString(), &started));
    QMetaObject::invokeMethod(&fresh, &MacroEditorDialog::openMacro, Qt::QueuedConnection);
    QTRY_COMPARE(answerer.pending(), 0);
    // The folder from the settings is still missing and the fresh editor has no file of its own,
    // so the folder last opened from is used instead of the home folder.
    QCOMPARE(started, m_dir.filePath(QStringLiteral("picked")));
}

void TestMacroEditorFile::preferredPort()
{
    auto combo = [](MacroEditorDialog &editor) { return editor.findChild<QComboBox *>(QStringLiteral("portCombo")); };
    MacroEditorDialog editor;
    QCOMPARE(editor.selectedPortName(), QStringLiteral("ttyS0"));
    // A pseudo-terminal the system does not list: added and made current.
    editor.setPreferredPort(QStringLiteral("/dev/pts/7"));
    // The listed ttyS0 plus the added pseudo-terminal.
    QCOMPARE(combo(editor)->count(), 2);
    QCOMPARE(editor.selectedPortName(), QStringLiteral("/dev/pts/7"));
    // The editor's own choice survives a refresh; the handed port stays listed.
    combo(editor)->setCurrentIndex(0);
    // A refresh must neither jump back to the preferred port nor drop it, although the lister
    // still reports only ttyS0.
    editor.refreshSerialPorts();
    QCOMPARE(editor.selectedPortName(), QStringLiteral("ttyS0"));
    QCOMPARE(combo(editor)->count(), 2);

    // A listed port is not listed twice, also under its device path.
    MacroEditorDialog second;
    MacroEditorDialog::setPortLister([] {
        return QList<PortEntry>{{QStringLiteral("ttyS0"), QString(), QString()},
                                {QStringLiteral("ttyUSB1"), QStringLiteral("USB Serial"), QString()}};
    });
    // The second editor was built while the old lister was in place, so it learns of ttyUSB1 only
    // through this refresh.
    second.refreshSerialPorts();
    second.setPreferredPort(QStringLiteral("/dev/ttyUSB1"));
    // "/dev/ttyUSB1" is matched to the listed "ttyUSB1", so the count stays at the two listed
    // ports and the selection uses the listed name.
    QCOMPARE(combo(second)->count(), 2);
    QCOMPARE(second.selectedPortName(), QStringLiteral("ttyUSB1"));
}

MEROVAN_TEST_MAIN(TestMacroEditorFile)
#include "tst_macroeditorfile.moc"
