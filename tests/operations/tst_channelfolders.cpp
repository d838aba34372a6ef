// Folder forms of names and the lookup of an existing channel folder.
#include "teststart.h"
#include "channelfolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Pins down how names become folder names and how an existing channel folder is found by its
// number. folderSafeName replaces characters one for one and keeps blanks, while
// sanitizedChannelFolderName also trims, collapses spaces and falls back to "Unnamed". The lookup
// runs on real folders in a temporary directory. Each test takes its rows from the data slot of
// the same name.
class TstChannelFolders : public QObject
{
    Q_OBJECT

private slots:
    void folderSafe_data();
    void folderSafe();
    void sanitized_data();
    void sanitized();
    void existingFolder_data();
    void existingFolder();
};

void TstChannelFolders::folderSafe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Boiler room" << "Boiler room";
    // The raw string keeps backslash and quote literal. Each of the nine characters turns into one
    // underscore.
    QTest::newRow("nine characters") << R"(a\b/c:d*e?f"g<h>i|j)" << "a_b_c_d_e_f_g_h_i_j";
    QTest::newRow("line breaks") << "a\nb\rc" << "a_b_c";
    // Device names are Latin-1: any control character of it stays out of a folder name.
    QTest::newRow("control characters") << QStringLiteral("a\tb") + QChar(0x01) + QStringLiteral("c") + QChar(0x7f) + QChar(0x85) + QStringLiteral("d") << "a_b_c__d";
    QTest::newRow("not trimmed") << " x  y " << " x  y ";
    QTest::newRow("dots stay") << ".." << "..";
}

void TstChannelFolders::folderSafe()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(folderSafeName(name), expected);
}

void TstChannelFolders::sanitized_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed") << "  Inlet  " << "Inlet";
    QTest::newRow("characters") << "In/let:1" << "In_let_1";
    QTest::newRow("spaces collapse") << "a     b" << "a b";
    // Control characters are replaced singly, so CR and LF leave two underscores, whereas a run of
    // spaces shrinks to one.
    QTest::newRow("line break") << "a\r\nb" << "a__b";
    QTest::newRow("control characters inside") << QStringLiteral("In\tlet") + QChar(0x9b) + QStringLiteral("2") << "In_let_2";
    QTest::newRow("empty") << "" << "Unnamed";
    // Trimming leaves nothing here, so the name ends up like the empty one.
    QTest::newRow("blank") << "   " << "Unnamed";
    // Not trimmed a second time: the blank before the replaced separator stays.
    QTest::newRow("separator at the end") << "x /" << "x _";
}

void TstChannelFolders::sanitized()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(sanitizedChannelFolderName(name), expected);
}

void TstChannelFolders::existingFolder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("with blank") << QStringList{"Channel 3 (Inlet)"} << "3" << "Channel 3 (Inlet)";
    QTest::newRow("bracket, lower case") << QStringList{"channel 3(Inlet)"} << "3" << "channel 3(Inlet)";
    QTest::newRow("upper case") << QStringList{"CHANNEL 1(Temp)"} << "1" << "CHANNEL 1(Temp)";
    // A further digit or letter right after the number rules a folder out, so 30 and 3x are not
    // channel 3.
    QTest::newRow("longer number") << QStringList{"Channel 30 (Inlet)", "Channel 3x"} << "3" << "";
    // The order ignores case: (A) comes before (b). By character code the capital C of the other
    // folder would have put that one first.
    QTest::newRow("first in name order") << QStringList{"Channel 3 (b)", "channel 3 (A)"} << "3" << "channel 3 (A)";
    QTest::newRow("none") << QStringList{} << "1" << "";
}

void TstChannelFolders::existingFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &f : folders)
        QVERIFY(QDir(dir.path()).mkdir(f));
    // A file of a matching name is no folder.
    QFile file(dir.filePath(QStringLiteral("Channel %1 (file)").arg(number)));
    // In the rows that expect nothing, this file is what a lookup that also listed files would
    // return.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString found = findExistingChannelFolder(dir.path(), number);
    // No match has to be an empty string. dir.filePath of an empty name would still give the
    // directory, hence the separate case.
    QCOMPARE(found, expected.isEmpty() ? QString() : dir.filePath(expected));
}

MEROVAN_TEST_GUILESS_MAIN(TstChannelFolders)
#include "tst_channelfolders.moc"
