/*
 * Checks how the program registers its macro file type with a Linux desktop: a MIME package, a
 * desktop entry, theme icons and a line in mimeapps.list. Most tests point install() at data and
 * config folders inside a temporary directory, then read back the files and compare exact lines.
 * install() returns true here when it wrote something, and false when nothing changed or the data
 * folder was blocked. The last test starts the real executable with its own home folder and ends
 * it by signal, to show that failed registration does not stop the program.
 */
#include "macrofileassociation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include "teststart.h"

class TestMacroFileAssociation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesFiles_data();
    void writesFiles();
    void execQuoting_data();
    void execQuoting();
    void unchangedFilesAreNotRewritten();
    void changedExecutableRewritesOnlyTheEntry();
    void existingDefaultIsKept_data();
    void existingDefaultIsKept();
    void defaultAddedBesideOtherEntries();
    void unwritableFolderIsSilent();
    void startGoesOnWithUnwritableFolder();

private:
    // A file that cannot be opened reads as empty, so a missing file fails the content checks of
    // the callers instead of needing its own test.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The braces fill Targets by position: data folder, config folder, executable, icon source.
    // Neither folder exists yet in a fresh temporary directory, so install() has to create them.
    // An omitted icon is an empty string, the same case as the "no icon" row.
    static MacroFileAssociation::Targets targetsIn(const QTemporaryDir &dir, const QString &exe, const QString &icon = {})
    {
        return {dir.path() + QStringLiteral("/data"), dir.path() + QStringLiteral("/config"), exe, icon};
    }
    // Runs the desktop-file-validate tool on a written entry. Both output channels are merged and
    // must be empty, so a mere warning fails the test even when the tool exits with 0. The tool's
    // text becomes the failure message.
    static void validate(const QString &desktopFile)
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (tool.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, {desktopFile});
        QVERIFY(p.waitForFinished(20000));
        const QByteArray out = p.readAll();
        QVERIFY2(p.exitCode() == 0 && out.trimmed().isEmpty(), out.constData());
    }
    // Gives a file an old modification time, so that a later rewrite shows as a newer one without
    // waiting for the clock to move on. ReadWrite matters: WriteOnly would empty the file, and
    // install() would then rightly find changed content.
    static void age(const QString &path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    }
};

void TestMacroFileAssociation::writesFiles_data()
{
    QTest::addColumn<QString>("iconSource");
    QTest::addColumn<bool>("withIcon");
    QTest::newRow("program icon") << QStringLiteral(MEROVAN_SOURCE_DIR "/resources/res/UI_Icon.ico") << true;
    QTest::newRow("no icon") << QString() << false;
    // An icon that cannot be read must give the same result as none at all: install() still
    // succeeds, and the entry has no Icon line.
    QTest::newRow("unreadable icon") << QStringLiteral("/no/such/icon.ico") << false;
}

void TestMacroFileAssociation::writesFiles()
{
    QFETCH(QString, iconSource);
    QFETCH(bool, withIcon);
    QTemporaryDir dir;
    // The blank in the folder name makes the plain install path go through quoting too.
    const QString exe = dir.path() + QStringLiteral("/opt/Merovan App/merovan");
    QVERIFY(MacroFileAssociation::install(targetsIn(dir, exe, iconSource), false));

    const QByteArray mime = read(dir.path() + QStringLiteral("/data/mime/packages/merovan-macro.xml"));
    QVERIFY(mime.contains("<mime-type type=\"application/x-merovan-macro\">"));
    QVERIFY(mime.contains("<glob pattern=\"*.mcx\"/>"));
    QVERIFY(mime.contains("<comment>Merovan Macro</comment>"));

    const QString desktopPath = dir.path() + QStringLiteral("/data/applications/merovan.desktop");
    const QByteArray desktop = read(desktopPath);
    // The line breaks on both sides pin the whole line, so extra text before Exec or after %f
    // would fail.
    QVERIFY2(desktop.contains("\nExec=\"" + exe.toUtf8() + "\" %f\n"), desktop.constData());
    QVERIFY(desktop.contains("\nMimeType=application/x-merovan-macro;\n"));
    // A theme icon by name: desktops show no .ico file named by its path.
    QCOMPARE(desktop.contains("\nIcon=merovan\n"), withIcon);
    // The line above accepts only the exact icon name; this one also rules out an Icon line with
    // another value when no icon was written.
    QCOMPARE(desktop.contains("Icon="), withIcon);
    validate(desktopPath);
    const QString hicolor = dir.path() + QStringLiteral("/data/icons/hicolor");
    // Each size has its own folder, for example 48x48/apps/merovan.png, and the image in it must
    // really measure 48 by 48. Without a usable icon source the load gives a null image, which
    // proves that no readable PNG was left there.
    for (const int size : {16, 32, 48, 64}) {
        const QImage png(hicolor + QStringLiteral("/%1x%1/apps/merovan.png").arg(size), "PNG");
        QCOMPARE(png.isNull(), !withIcon);
        if (withIcon)
            QCOMPARE(png.size(), QSize(size, size));
    }

    QCOMPARE(read(dir.path() + QStringLiteral("/config/mimeapps.list")),
             QByteArray("[Default Applications]\napplication/x-merovan-macro=merovan.desktop;\n"));
}

void TestMacroFileAssociation::execQuoting_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringLiteral("/opt/m/merovan") << QStringLiteral("Exec=\"/opt/m/merovan\" %f");
    QTest::newRow("blanks") << QStringLiteral("/opt/my tools/merovan") << QStringLiteral("Exec=\"/opt/my tools/merovan\" %f");
    // Two layers of escaping apply. Quoting puts one backslash before the quote or the dollar
    // sign, and the string rules of desktop entries then double that backslash. So a"b$c ends up
    // in the file with two backslashes before the quote and two before the dollar sign.
    QTest::newRow("quote and dollar") << QStringLiteral("/opt/a\"b$c/merovan")
                                      << QStringLiteral("Exec=\"/opt/a\\\\\"b\\\\$c/merovan\" %f");
    // One backslash in the path becomes two by quoting and four by the string rules. The C++
    // literal doubles them again, hence eight in the source.
    QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/merovan") << QStringLiteral("Exec=\"/opt/a\\\\\\\\b/merovan\" %f");
    // A percent sign starts a field code such as %f in an Exec line, so a literal one is written
    // twice.
    QTest::newRow("percent") << QStringLiteral("/opt/100%/merovan") << QStringLiteral("Exec=\"/opt/100%%/merovan\" %f");
    QTest::newRow("backtick") << QStringLiteral("/opt/`x`/merovan") << QStringLiteral("Exec=\"/opt/\\\\`x\\\\`/merovan\" %f");
}

void TestMacroFileAssociation::execQuoting()
{
    QFETCH(QString, exe);
    QFETCH(QString, exec);
    const QByteArray entry = MacroFileAssociation::desktopEntry(exe, QString());
    // desktopEntry() is checked alone first; the installed file is then validated, so the expected
    // strings here are also held against the tool's reading of the format.
    QVERIFY2(entry.contains('\n' + exec.toUtf8() + '\n'), entry.constData());
    QTemporaryDir dir;
    QVERIFY(MacroFileAssociation::install(targetsIn(dir, exe), false));
    validate(dir.path() + QStringLiteral("/data/applications/merovan.desktop"));
    // A path that would break the entry's lines writes nothing.
    QVERIFY(MacroFileAssociation::desktopEntry(exe + QStringLiteral("\nX=1"), QString()).isEmpty());
}

void TestMacroFileAssociation::unchangedFilesAreNotRewritten()
{
    QTemporaryDir dir;
    const auto targets = targetsIn(dir, QStringLiteral("/opt/m/merovan"));
    QVERIFY(MacroFileAssociation::install(targets, false));
    const QStringList files = {dir.path() + QStringLiteral("/data/mime/packages/merovan-macro.xml"),
                               dir.path() + QStringLiteral("/data/applications/merovan.desktop"),
                               dir.path() + QStringLiteral("/config/mimeapps.list")};
    // The files are aged after the first install, so their time can stay at the old value only if
    // the second install leaves all three alone.
    for (const QString &f : files)
        age(f);
    QVERIFY(!MacroFileAssociation::install(targets, false));
    for (const QString &f : files)
        QCOMPARE(QFileInfo(f).lastModified().toSecsSinceEpoch(), qint64(1000000000));
}

void TestMacroFileAssociation::changedExecutableRewritesOnlyTheEntry()
{
    QTemporaryDir dir;
    QVERIFY(MacroFileAssociation::install(targetsIn(dir, QStringLiteral("/opt/old/merovan")), false));
    const QString mime = dir.path() + QStringLiteral("/data/mime/packages/merovan-macro.xml");
    age(mime);
    // Only the executable path differs from the first install. The entry contains it and must be
    // rewritten, while the MIME package does not depend on it and must keep its old time.
    QVERIFY(MacroFileAssociation::install(targetsIn(dir, QStringLiteral("/opt/new/merovan")), false));
    QVERIFY(read(dir.path() + QStringLiteral("/data/applications/merovan.desktop")).contains("Exec=\"/opt/new/merovan\" %f"));
    QCOMPARE(QFileInfo(mime).lastModified().toSecsSinceEpoch(), qint64(1000000000));
}

void TestMacroFileAssociation::existingDefaultIsKept_data()
{
    QTest::addColumn<QString>("listPath");
    // Either list may already hold the user's choice of default, and install() must respect both
    // places.
    QTest::newRow("user config list") << QStringLiteral("config/mimeapps.list");
    QTest::newRow("legacy data list") << QStringLiteral("data/applications/mimeapps.list");
}

void TestMacroFileAssociation::existingDefaultIsKept()
{
    QFETCH(QString, listPath);
    QTemporaryDir dir;
    // The blanks around the equals sign are deliberate: the key must be recognised with them, and
    // the comparison below is byte for byte, so even tidying them away would fail.
    const QByteArray list = "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                            "application/x-merovan-macro = other-editor.desktop;\n";
    QVERIFY(QDir().mkpath(QFileInfo(dir.path() + QLatin1Char('/') + listPath).absolutePath()));
    QFile f(dir.path() + QLatin1Char('/') + listPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(list);
    f.close();
    // The result is not checked, because the entry and the MIME package are still new and get
    // written. What counts is the list.
    MacroFileAssociation::install(targetsIn(dir, QStringLiteral("/opt/m/merovan")), false);
    QCOMPARE(read(dir.path() + QLatin1Char('/') + listPath), list);
    // With the default found in the data folder, creating a list in the config folder would
    // override it, so none may appear.
    if (listPath.startsWith(QLatin1String("data")))
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/config/mimeapps.list")));
}

void TestMacroFileAssociation::defaultAddedBesideOtherEntries()
{
    const QByteArray other = "[Default Applications]\ntext/plain=gedit.desktop;\n[Added Associations]\nimage/png=eog.desktop;";
    const QByteArray result = MacroFileAssociation::withDefaultApplication(other);
    // The new line goes directly below the group header, ahead of the entries already there. The
    // other lines stay as they were, including the last one without a line break.
    QCOMPARE(result, QByteArray("[Default Applications]\napplication/x-merovan-macro=merovan.desktop;\n"
                                "text/plain=gedit.desktop;\n[Added Associations]\nimage/png=eog.desktop;"));
    QVERIFY(MacroFileAssociation::hasDefaultApplication(result));
    // Our type in another group is no default.
    const QByteArray added = "[Added Associations]\napplication/x-merovan-macro=merovan.desktop;";
    QVERIFY(!MacroFileAssociation::hasDefaultApplication(added));
    // With no default group present, one is appended. The input lacks a final line break, so the
    // first of the two ends its last line and the second leaves a blank line before the new group.
    QCOMPARE(MacroFileAssociation::withDefaultApplication(added),
             added + "\n\n[Default Applications]\napplication/x-merovan-macro=merovan.desktop;\n");
    // An empty value is no default either.
    QVERIFY(!MacroFileAssociation::hasDefaultApplication("[Default Applications]\napplication/x-merovan-macro=\n"));
}

void TestMacroFileAssociation::unwritableFolderIsSilent()
{
    QTemporaryDir dir;
    // A file where the folders should be: nothing can be created below it, even by root.
    QFile blocker(dir.path() + QStringLiteral("/data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!MacroFileAssociation::install(targetsIn(dir, QStringLiteral("/opt/m/merovan")), true));
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/data")).isFile());
    // No default pointing at an entry that could not be written.
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/config/mimeapps.list")));

    // The real entry point with the same blocked data folder.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
    registerMacroFileAssociation();
    qputenv("XDG_DATA_HOME", saved);
}

void TestMacroFileAssociation::startGoesOnWithUnwritableFolder()
{
    QTemporaryDir home;
    const QString data = home.path() + QStringLiteral("/.local/share");
    // Creating the mime folder also creates its parents. It is removed again further down so that
    // a plain file can take its name. Only applications and mime are blocked; the data folder
    // itself stays writable, because the log is read from there.
    QVERIFY(QDir().mkpath(data + QStringLiteral("/mime")));
    QFile blocker(data + QStringLiteral("/applications"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(QDir().rmdir(data + QStringLiteral("/mime")));
    QFile mimeBlocker(data + QStringLiteral("/mime"));
    QVERIFY(mimeBlocker.open(QIODevice::WriteOnly));
    mimeBlocker.close();

    // Home, config and data all lie in the temporary directory, so the started program does not
    // touch the user's own files. The offscreen platform lets it run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A private copy of the executable: nothing it writes beside itself lands in the build tree.
    const QString exe = home.path() + QStringLiteral("/bin/merovan");
    QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/bin")));
    QVERIFY(QFile::copy(QStringLiteral(MEROVAN_EXE), exe));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(exe, {});
    QVERIFY(app.waitForStarted(10000));
    const QString log = data + QStringLiteral("/TalvencoInstruments/Merovan/logs/merovan.log");
    // The signal is sent only after this line is in the log, which shows that the program got
    // through that part of its start despite the blocked folders.
    QTRY_VERIFY_WITH_TIMEOUT(read(log).contains("Working directory"), 20000);
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(20000));
    // Exit code 0 together with the shutdown line in the log shows an orderly end after SIGTERM,
    // not a process killed by the signal.
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(read(log).contains("Application shutdown 0"));
    QVERIFY(QFileInfo(data + QStringLiteral("/applications")).isFile());
}

MEROVAN_TEST_GUILESS_MAIN(TestMacroFileAssociation)
#include "tst_macrofileassociation.moc"
