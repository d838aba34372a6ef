/*
 * Takes the updater from a downloaded package to the running installer: comparing versions,
 * unpacking, asking the user, checking the signature and relaunching. The packages are built in
 * memory with libarchive and signed with a libsodium key pair made once for the run, whose public
 * half is stored in the settings before each test. A test hands over the package as Base64 text,
 * then waits for a signal or for the quit handler, while ModalAnswerer replies to the message
 * boxes and records them. The shell scripts that get started leave marker files, which show what
 * really ran.
 */
#include "modalanswerer.h"
#include "updateinstaller.h"
#include "updater.h"
#include "updatersettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include "teststart.h"

// One entry of a test archive. The data is written only for a file, and the target is used only
// for a symbolic link.
struct ZipEntry {
    enum Kind { File, Folder, Symlink };
    ZipEntry() = default;
    ZipEntry(const QString &name, const QByteArray &data, Kind kind = File, const QString &target = QString())
        : name(name), data(data), kind(kind), target(target)
    {
    }
    QString name;
    QByteArray data;
    Kind kind = File;
    QString target;
};
// Lets a list of entries travel through QVariant as a column of test data in extractZip_data().
Q_DECLARE_METATYPE(ZipEntry)

namespace {

// Builds a ZIP with exactly the given entry names, including hostile ones.
QByteArray makeZip(const QList<ZipEntry> &entries)
{
    // The archive is written into this fixed buffer of 4 MiB and cut to its real length at the
    // end, so the entries of one test must fit into it together.
    QByteArray out(4 * 1024 * 1024, '\0');
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const ZipEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        switch (e.kind) {
        case ZipEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size belongs to the header, so it must be set before archive_write_header() is
            // called.
            archive_entry_set_size(entry, e.data.size());
            break;
        case ZipEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ZipEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.target.toUtf8().constData());
            break;
        }
        archive_write_header(a, entry);
        // Folders and links are complete with their header; only a file with content has data to
        // follow.
        if (e.kind == ZipEntry::File && !e.data.isEmpty())
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the directory at the end of the ZIP, so the used length is final only after
    // this call and the buffer must not be cut earlier.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};

KeyPair makeKeyPair()
{
    KeyPair pair;
    // libsodium writes a fixed number of bytes through the bare pointers, so both arrays need
    // their full size beforehand.
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

// Makes a detached signature: the result holds only the crypto_sign_BYTES of the signature and not
// the data, so it can go into the package as a file of its own. The length is fixed, which is why
// no length is asked for.
QByteArray sign(const QByteArray &data, const QByteArray &secretKey)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

// Replaces an existing file. The folder must already exist, and a short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A missing file and an empty one both give an empty array, so a comparison with real content also
// proves that the file is there.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns bare names, not paths, and an empty list when the folder does not exist. Links to
// folders are listed too, which is why earlierChecksAreCleanedUp() has to take its own link out of
// the result.
QStringList subfolders(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each data row. A data
// function runs before init() for its first row, so it may use the keys and m_caseDir, but not
// m_dir or m_updater.
class TestUpdateInstall : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void versionRules_data();
    void versionRules();

    void extractZip_data();
    void extractZip();

    void savedArchiveWithoutNewerVersion_data();
    void savedArchiveWithoutNewerVersion();
    void missingVersionFileWarnsAndStaleFileIsIgnored();
    void answeringNoKeepsFiles();
    void earlierChecksAreCleanedUp();
    void stepFailures_data();
    void stepFailures();
    void signedInstallerRunsAndQuits();
    void installerRefused_data();
    void installerRefused();
    void shutdownDuringUnpackReportsNothing();

private:
    // Where packages unpack: under the user's cache folder, never beside the program.
    QString userCacheUpdateFolder() const
    {
        // Follows from XDG_CACHE_HOME in init() and from the organization and application names in
        // initTestCase(); a change there must be repeated here.
        return m_dir->filePath(QStringLiteral("cache/TalvencoInstruments/Merovan/update"));
    }
    // A package of version.txt and a shell installer that records where it ran from.
    QByteArray package(const QByteArray &version, bool withInstaller = true, bool withSignature = true,
                       const QByteArray &signWith = {}) const;
    void install(const QByteArray &zip, bool interactive);

    // Lies in the folder of the whole run, because the data functions need the path while m_dir
    // does not exist.
    QString escapedPath() const { return m_caseDir.filePath(QStringLiteral("escaped.txt")); }

    QTemporaryDir m_caseDir;
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<Updater> m_updater;
    QString m_appDir;
    QString m_exe;
    QString m_installerMarker;
    QString m_relaunchMarker;
    KeyPair m_keys;
    // Raised by the quit handler, which stands in for ending the program, so the test process goes
    // on and can count the requests.
    int m_quitRequests = 0;
};

void TestUpdateInstall::initTestCase()
{
    // Both names go into the location of QSettings() and of the cache folder, so they are set
    // before either is used.
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    // The result is 1 when the library was already initialised, so only a negative value is a
    // failure. It must come before the key pair is made.
    QVERIFY(sodium_init() >= 0);
    QVERIFY(m_caseDir.isValid());
    m_keys = makeKeyPair();
    m_installerMarker = m_caseDir.filePath(QStringLiteral("installer-ran"));
    m_relaunchMarker = m_caseDir.filePath(QStringLiteral("relaunched"));
}

void TestUpdateInstall::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The blanks and the apostrophe are there on purpose: update.sh can start the program from
    // this folder only if the path is quoted properly for the shell.
    m_appDir = m_dir->filePath(QStringLiteral("my app's folder"));
    QVERIFY(QDir().mkpath(m_appDir));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
    m_exe = m_appDir + QStringLiteral("/merovan");
    // The markers lie in m_caseDir and outlive a test, so one left by an earlier test would look
    // like a run in this one.
    QFile::remove(m_installerMarker);
    QFile::remove(m_relaunchMarker);
    // The relaunch target only leaves a trace.
    QVERIFY(writeFile(m_exe, "#!/bin/sh\necho relaunched > '" + m_relaunchMarker.toUtf8() + "'\n"));
    // Without the execute permission the shell could not start the file, and the relaunch marker
    // would never appear.
    QFile::setPermissions(m_exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Stored as Base64 text, while m_keys holds the raw bytes. installerRefused() overwrites this
    // value after init() has run.
    QSettings().setValue(UpdaterSettings::publisherKeyKey(), QString::fromLatin1(m_keys.publicKey.toBase64()));

    m_updater.reset(new Updater);
    m_updater->setExecutablePath(m_exe);
    m_quitRequests = 0;
    m_updater->setQuitHandler([this] { ++m_quitRequests; });
}

void TestUpdateInstall::cleanup()
{
    // The updater goes first, so that it no longer exists when the folders it works in are
    // removed.
    m_updater.reset();
    QSettings().clear();
    m_dir.reset();
}

QByteArray TestUpdateInstall::package(const QByteArray &version, bool withInstaller, bool withSignature,
                                      const QByteArray &signWith) const
{
    // In a shell script $0 is the path it was started by. Writing it to the marker lets a test
    // tell the private copy from the unpacked file.
    const QByteArray installer = "#!/bin/sh\necho \"$0\" > '" + m_installerMarker.toUtf8() + "'\n";
    QList<ZipEntry> entries;
    // Null and empty differ here: package(QByteArray()) leaves version.txt out, while an empty
    // text that is not null would add an empty file.
    if (!version.isNull())
        entries.append({QStringLiteral("version.txt"), version});
    if (withInstaller)
        entries.append({UpdateInstaller::installerName(), installer});
    // The signature covers the installer's bytes. With another secret key in signWith it is still
    // well formed, but does not fit the public key in the settings.
    if (withSignature)
        entries.append({UpdateInstaller::signatureName(),
                        sign(installer, signWith.isEmpty() ? m_keys.secretKey : signWith)});
    return makeZip(entries);
}

// The name pkg-1 is fixed, so the archive is found as pkg-1.zip in the update folder, and a second
// call in the same test uses the same name.
void TestUpdateInstall::install(const QByteArray &zip, bool interactive)
{
    m_updater->installDownloadedPackage(zip.toBase64(), QStringLiteral("pkg-1"), interactive);
}

void TestUpdateInstall::versionRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<QString>("available");

    // Each text is compared with version 1.0.0 build 25. The version decides first and the build
    // only between equal versions: 1.0.0 build 26 is newer, but 0.9.9 build 99 is not.
    QTest::newRow("next build") << "1.0.0 build 26" << true << "Version 1.0.0 Build 26";
    QTest::newRow("same version, no build") << "1.0.0" << false << "Version 1.0.0";
    QTest::newRow("patch, no build") << "1.0.1" << true << "Version 1.0.1";
    QTest::newRow("version before build") << "0.9.9 build 99" << false << "Version 0.9.9 Build 99";
    // A version needs three parts, so "2.0" gives an empty version and build 30 against 25
    // decides. The empty version also explains the two blanks in the expected text.
    QTest::newRow("two-part version") << "2.0 build 30" << true << "Version  Build 30";
    QTest::newRow("capital BUILD") << "1.0.0 BUILD 26" << true << "Version 1.0.0 Build 26";
    QTest::newRow("four parts") << "1.2.3.4" << true << "Version 1.2.3";
    QTest::newRow("leading zero") << "01.2.3" << true << "Version 1.2.3";
    QTest::newRow("build without blank") << "Merovan 1.0.0\nbuild26" << true << "Version 1.0.0 Build 26";
    QTest::newRow("same build") << "1.0.0 build 25" << false << "Version 1.0.0 Build 25";
    // The number does not fit into an int and counts as no build at all, so the equal version
    // 1.0.0 is not newer.
    QTest::newRow("build beyond int") << "1.0.0 build 99999999999" << false << "Version 1.0.0";
    QTest::newRow("nothing") << "" << false << "Version ";
}

void TestUpdateInstall::versionRules()
{
    QFETCH(QString, text);
    QFETCH(bool, newer);
    QFETCH(QString, available);

    const QString version = Updater::parseSemanticVersion(text).toString();
    const int build = Updater::parseBuildNumber(text);
    QCOMPARE(Updater::isRemoteVersionNewer(version, QStringLiteral("1.0.0"), build, 25), newer);
    QCOMPARE(Updater::makeDisplayVersion(version, build), available);
    QCOMPARE(Updater::makeDisplayVersion(QStringLiteral("1.0.0"), 25), QStringLiteral("Version 1.0.0 Build 25"));
}

void TestUpdateInstall::extractZip_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<bool>("ok");

    const ZipEntry good{QStringLiteral("version.txt"), "1.0.1"};
    QTest::newRow("files and folders")
        << QList<ZipEntry>{good, {QStringLiteral("docs"), {}, ZipEntry::Folder},
                           {QStringLiteral("docs/readme.txt"), "hello"}}
        << true;
    QTest::newRow("dot-dot entry") << QList<ZipEntry>{good, {QStringLiteral("../escaped.txt"), "x"}} << false;
    // Goes down into docs and then up twice, so from out/inner it would end at out/escaped.txt.
    // Looking only for a leading ../ would miss it.
    QTest::newRow("dot-dot inside") << QList<ZipEntry>{{QStringLiteral("docs/../../escaped.txt"), "x"}} << false;
    QTest::newRow("absolute entry") << QList<ZipEntry>{{escapedPath(), "x"}}
                                    << false;
    // A later entry could be written through such a link to a place outside the folder, so the
    // archive is refused for the link alone.
    QTest::newRow("symbolic link")
        << QList<ZipEntry>{{QStringLiteral("link"), {}, ZipEntry::Symlink, m_caseDir.path()}} << false;
}

void TestUpdateInstall::extractZip()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(bool, ok);

    // Two levels deep, so that an entry that climbs one or two steps still lands inside m_dir,
    // where the checks below look for it.
    const QString dest = m_dir->filePath(QStringLiteral("out/inner"));
    QVERIFY(QDir().mkpath(dest));
    const QString zipPath = m_dir->filePath(QStringLiteral("p.zip"));
    QVERIFY(writeFile(zipPath, makeZip(entries)));

    QString error;
    QCOMPARE(UpdateInstaller::extractZip(zipPath, dest, &error), ok);
    QVERIFY(!QFile::exists(escapedPath()));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("out/escaped.txt"))));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("escaped.txt"))));
    if (ok) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(readFile(dest + QStringLiteral("/docs/readme.txt")), QByteArray("hello"));
    } else {
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo(dest + QStringLiteral("/link")).isSymLink());
    }
}

void TestUpdateInstall::savedArchiveWithoutNewerVersion_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::newRow("interactive") << true;
    QTest::newRow("background") << false;
}

void TestUpdateInstall::savedArchiveWithoutNewerVersion()
{
    QFETCH(bool, interactive);
    QSignalSpy finished(m_updater.data(), &Updater::checkFinished);
    QSignalSpy errors(m_updater.data(), &Updater::errorOccurred);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));

    // The same version without a build number is not newer than 1.0.0 build 25, so the check ends
    // after unpacking, without a question.
    const QByteArray zip = package("1.0.0");
    QByteArray body = zip.toBase64();
    body.insert(10, "\r\n*");  // foreign characters are skipped
    m_updater->installDownloadedPackage(body, QStringLiteral("pkg-1"), interactive);
    QTRY_COMPARE(finished.count(), 1);

    QCOMPARE(errors.count(), 0);
    const QString updateFolder = userCacheUpdateFolder();
    QCOMPARE(m_updater->updateFolder(), updateFolder);
    QVERIFY(!QFileInfo::exists(m_appDir + QStringLiteral("/update_tmp")));
    // Equality with the original bytes shows that the characters put into the Base64 text did not
    // change the decoded archive.
    QCOMPARE(readFile(updateFolder + QStringLiteral("/pkg-1.zip")), zip);
    const QStringList packages = subfolders(updateFolder, QStringLiteral("package-*"));
    // The end of the folder name is not known in advance, so the folder is found by its pattern
    // and must be the only one.
    QCOMPARE(packages.size(), 1);
    QCOMPARE(readFile(updateFolder + '/' + packages.first() + QStringLiteral("/version.txt")), QByteArray("1.0.0"));
    // Only a check that the user asked for tells that there is nothing new; a background check
    // ends without a message box.
    if (interactive)
        QCOMPARE(answerer.seen(),
                 QStringList{"No update required\nYou already have the latest version (Version 1.0.0 Build 25)."});
    else
        QCOMPARE(answerer.seen(), QStringList());
    QVERIFY(!QFile::exists(m_appDir + QStringLiteral("/update.sh")));
}

void TestUpdateInstall::missingVersionFileWarnsAndStaleFileIsIgnored()
{
    // What an earlier package left behind must not count for this one.
    const QString updateFolder = userCacheUpdateFolder();
    QVERIFY(QDir().mkpath(updateFolder + QStringLiteral("/package-old")));
    // Version 9.9.9 would win against 1.0.0, so reading either stale file would bring up the
    // update question in place of the warning.
    QVERIFY(writeFile(updateFolder + QStringLiteral("/version.txt"), "9.9.9 build 999"));
    QVERIFY(writeFile(updateFolder + QStringLiteral("/package-old/version.txt"), "9.9.9 build 999"));

    QSignalSpy finished(m_updater.data(), &Updater::checkFinished);
    ModalAnswerer answerer;
    // The second answer is for that unwanted question: it would be closed with No, and the
    // comparison of the seen boxes would then fail.
    answerer.answerAll({QStringLiteral("OK"), QStringLiteral("No")});
    install(package(QByteArray()), false);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(answerer.seen(), QStringList{"Update\nversion.txt not found in package."});
    QCOMPARE(m_quitRequests, 0);
}

// Build 26 against the installed build 25 brings up the question even in a background check.
// Answering No ends the check, but the archive and the unpacked package stay, and no script is
// written beside the program.
void TestUpdateInstall::answeringNoKeepsFiles()
{
    QSignalSpy finished(m_updater.data(), &Updater::checkFinished);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("No"));
    install(package("1.0.0 build 26"), false);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(answerer.seen(), QStringList{"Update available\nCurrent: Version 1.0.0 Build 25\n"
                                          "Available: Version 1.0.0 Build 26\n\nDo you want to install the update?"});
    const QString updateFolder = userCacheUpdateFolder();
    QVERIFY(QFile::exists(updateFolder + QStringLiteral("/pkg-1.zip")));
    const QStringList packages = subfolders(updateFolder, QStringLiteral("package-*"));
    QCOMPARE(packages.size(), 1);
    QVERIFY(QFile::exists(updateFolder + '/' + packages.first() + '/' + UpdateInstaller::installerName()));
    QVERIFY(!QFile::exists(m_appDir + QStringLiteral("/update.sh")));
    QCOMPARE(m_quitRequests, 0);
}

void TestUpdateInstall::earlierChecksAreCleanedUp()
{
    const QString updateFolder = userCacheUpdateFolder();
    // An installer copy of an earlier run, and what is not ours.
    QVERIFY(QDir().mkpath(updateFolder + QStringLiteral("/installer-a1B2c3")));
    QVERIFY(writeFile(updateFolder + QStringLiteral("/installer-a1B2c3/") + UpdateInstaller::installerName(), "old"));
    // Begins like an unpacked package, but has four characters after the dash where
    // installer-a1B2c3 has six. It must survive the clean-up.
    QVERIFY(QDir().mkpath(updateFolder + QStringLiteral("/package-mine")));
    QVERIFY(writeFile(updateFolder + QStringLiteral("/notes.txt"), "keep"));
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeFile(outside + QStringLiteral("/precious.txt"), "keep"));
    // This name does have six characters after the dash, but it is a link that leads out of the
    // update folder. Both the link and the folder behind it must stay.
    QVERIFY(QFile::link(outside, updateFolder + QStringLiteral("/package-LINKED")));

    QSignalSpy finished(m_updater.data(), &Updater::checkFinished);
    ModalAnswerer answerer;
    answerer.answerAll({QStringLiteral("No"), QStringLiteral("No")});
    // The second round finds the package folder that the first one left. The signal count grows
    // from 1 to 2, so each round is over before the next begins.
    for (int check = 1; check <= 2; ++check) {
        install(package("1.0.0 build 26"), false);
        QTRY_COMPARE(finished.count(), check);
    }

    // One unpacked package: the last one.
    QStringList packages = subfolders(updateFolder, QStringLiteral("package-*"));
    // Takes out the two names planted above, so that only folders unpacked by the two checks are
    // counted.
    packages.removeAll(QStringLiteral("package-mine"));
    packages.removeAll(QStringLiteral("package-LINKED"));
    QCOMPARE(packages.size(), 1);
    QVERIFY(QFile::exists(updateFolder + '/' + packages.first() + '/' + UpdateInstaller::installerName()));
    QCOMPARE(subfolders(updateFolder, QStringLiteral("installer-*")), QStringList());
    QVERIFY(QFileInfo(updateFolder + QStringLiteral("/package-mine")).isDir());
    QCOMPARE(readFile(updateFolder + QStringLiteral("/notes.txt")), QByteArray("keep"));
    QVERIFY(QFileInfo(updateFolder + QStringLiteral("/package-LINKED")).isSymLink());
    // A clean-up that followed the link would have deleted this file while the link itself could
    // still be there.
    QCOMPARE(readFile(outside + QStringLiteral("/precious.txt")), QByteArray("keep"));
}

void TestUpdateInstall::stepFailures_data()
{
    QTest::addColumn<QString>("blocker");  // a folder or file in the way, relative to the cache folder
    QTest::addColumn<bool>("blockerIsFolder");
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QString>("message");

    // A valid package, so in the rows that use it only the blocker can make a step fail.
    const QByteArray good = makeZip({{QStringLiteral("version.txt"), "1.0.0 build 26"}});
    QTest::newRow("update folder is a file") << "update" << false << good << "Failed to create temp folder";
    QTest::newRow("archive is a folder") << "update/pkg-1.zip" << true << good << "Failed to save update archive";
    // The message is given only up to the colon and compared as a beginning, because the reason
    // after it varies with the archive.
    QTest::newRow("not a zip") << QString() << false << QByteArray("plain text, no archive")
                               << "Failed to extract archive: ";
    QTest::newRow("dot-dot entry") << QString() << false
                                   << makeZip({{QStringLiteral("version.txt"), "1.0.0 build 26"},
                                               {QStringLiteral("../../escaped.txt"), "x"}})
                                   << "Failed to extract archive: ";
    QTest::newRow("absolute entry") << QString() << false
                                    << makeZip({{escapedPath(), "x"}})
                                    << "Failed to extract archive: ";
}

void TestUpdateInstall::stepFailures()
{
    QFETCH(QString, blocker);
    QFETCH(bool, blockerIsFolder);
    QFETCH(QByteArray, zip);
    QFETCH(QString, message);

    if (!blocker.isEmpty()) {
        // The blocker is relative to the parent of the update folder: "update" takes the place of
        // that folder itself, and "update/pkg-1.zip" the place of the archive in it.
        const QString path = QFileInfo(userCacheUpdateFolder()).absolutePath() + '/' + blocker;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(blockerIsFolder ? QDir().mkpath(path) : writeFile(path, "in the way"));
    }
    QSignalSpy finished(m_updater.data(), &Updater::checkFinished);
    QSignalSpy errors(m_updater.data(), &Updater::errorOccurred);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    install(zip, true);
    QTRY_COMPARE(finished.count(), 1);
    // A failed step gives one error and also ends the check, so a caller that waits for
    // checkFinished is released in both cases.
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.first().first().toString().startsWith(message), qPrintable(errors.first().first().toString()));
    // Even in an interactive check the failure goes out only through errorOccurred; the updater
    // opens no message box of its own.
    QCOMPARE(answerer.seen(), QStringList());
    QVERIFY(!QFile::exists(escapedPath()));
    QVERIFY(!QFile::exists(m_appDir + QStringLiteral("/escaped.txt")));
    // A refused package goes at once: neither its archive nor what was unpacked of it stays.
    if (blocker.isEmpty())
        QCOMPARE(QDir(userCacheUpdateFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
}

void TestUpdateInstall::signedInstallerRunsAndQuits()
{
    QSignalSpy finished(m_updater.data(), &Updater::checkFinished);
    QSignalSpy errors(m_updater.data(), &Updater::errorOccurred);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Yes"));
    install(package("1.0.1"), false);
    // Waits for the quit request and not for checkFinished, because that signal is not sent once
    // the installer takes over, as the end of this test checks.
    QTRY_COMPARE(m_quitRequests, 1);
    QCOMPARE(answerer.seen().size(), 1);

    const QString script = m_appDir + QStringLiteral("/update.sh");
    const QString updateFolder = userCacheUpdateFolder();
    const QStringList copies = subfolders(updateFolder, QStringLiteral("installer-*"));
    QCOMPARE(copies.size(), 1);
    const QString copy = updateFolder + '/' + copies.first() + '/' + UpdateInstaller::installerName();
    // The script waits two seconds before it does anything, so it is still there.
    const QByteArray expected = "#!/bin/sh\nsleep 2\n'" + copy.toUtf8().replace("'", "'\\''") + "'\n'"
                                + m_exe.toUtf8().replace("'", "'\\''") + "' >/dev/null 2>&1 &\nrm -f -- \"$0\"\n";
    // An apostrophe in a path closes the quoted text, adds an escaped apostrophe and opens the
    // quotes again, so my app's folder is written as my app'\''s folder.
    QCOMPARE(readFile(script), expected);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_installerMarker), 15000);
    // The verified private copy ran, not the unpacked file.
    QCOMPARE(readFile(m_installerMarker).trimmed(), copy.toUtf8());
    // The waits follow the order of the script: installer, relaunch, then its own removal. This
    // marker appears only if the shell resolved the quoted program path correctly.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_relaunchMarker), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(script), 15000);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(errors.count(), 0);
}

void TestUpdateInstall::installerRefused_data()
{
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QString>("reason");

    const QString key = QString::fromLatin1(m_keys.publicKey.toBase64());
    QTest::newRow("no key") << QString() << package("1.0.1") << "no publisher key is set";
    QTest::newRow("key not valid") << "c2hvcnQ=" << package("1.0.1") << "the publisher key is not valid";
    QTest::newRow("no signature") << key << package("1.0.1", true, false) << "the signature file is missing";
    // The signature is left out as well, yet the missing installer is the reason given, so the
    // installer is looked for first.
    QTest::newRow("no installer") << key << package("1.0.1", false, false) << "the installer is missing";
    // The signature is made over the right installer but with a fresh key pair, so only the
    // comparison with the stored public key can refuse it.
    QTest::newRow("other signer") << key << package("1.0.1", true, true, makeKeyPair().secretKey)
                                  << "the signature does not match";
}

void TestUpdateInstall::installerRefused()
{
    QFETCH(QString, keyText);
    QFETCH(QByteArray, zip);
    QFETCH(QString, reason);

    // Replaces the key that init() stored; cleanup() clears the settings again, so the next row
    // starts with the proper one.
    QSettings().setValue(UpdaterSettings::publisherKeyKey(), keyText);
    QSignalSpy finished(m_updater.data(), &Updater::checkFinished);
    QSignalSpy errors(m_updater.data(), &Updater::errorOccurred);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Yes"));
    install(zip, false);
    QTRY_COMPARE(finished.count(), 1);

    QCOMPARE(errors.count(), 1);
    const QString message = errors.first().first().toString();
    QVERIFY2(message.contains(UpdateInstaller::installerName()) && message.contains(reason), qPrintable(message));
    QVERIFY(!QFile::exists(m_appDir + QStringLiteral("/update.sh")));
    // A refusal after the user said Yes must leave no private copy, no script and no quit request.
    // The helper returns an empty list here.
    QCOMPARE(subfolders(userCacheUpdateFolder(), QStringLiteral("installer-*")), QStringList());
    QCOMPARE(m_quitRequests, 0);
}

void TestUpdateInstall::shutdownDuringUnpackReportsNothing()
{
    QSignalSpy finished(m_updater.data(), &Updater::checkFinished);
    QSignalSpy errors(m_updater.data(), &Updater::errorOccurred);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Yes"));
    // An interactive check with a newer version and Yes as the answer: a result that still got
    // through would show up as a box or a quit request.
    install(package("1.0.1"), true);
    m_updater->shutdown();
    // Lets the work in the global thread pool end first and then delivers the events it may have
    // posted. Only after both do the zero counts below prove that nothing is reported after
    // shutdown().
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(answerer.seen(), QStringList());
    QCOMPARE(m_quitRequests, 0);
}

MEROVAN_TEST_MAIN(TestUpdateInstall)
#include "tst_updateinstall.moc"
