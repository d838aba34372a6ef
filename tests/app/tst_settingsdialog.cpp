/*
 * Works the settings dialog through its child widgets and compares them with the main settings
 * store and with a second store that serves as a fallback for the data path. init empties both
 * stores before each test function and row, so a case writes just the keys it needs. Message boxes
 * wait for an answer, so a ModalAnswerer gets its answers before the step that opens a box, and
 * the texts it has seen are checked afterwards. The key file's permissions and the application
 * proxy outlive a single test, so the tests that change them also put them back.
 */
#include "modalanswerer.h"
#include "passwordcryptor.h"
#include "settingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include "teststart.h"

class TestSettingsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void dataPathFallback_data();
    void dataPathFallback();
    void storedKeyShownAsRealPath_data();
    void storedKeyShownAsRealPath();
    void defaults();
    void intervalClamp_data();
    void intervalClamp();
    void securityIndex_data();
    void securityIndex();
    void trimmedFieldsAndProtectedPassword();
    void mailSettingsFollowSecurity_data();
    void mailSettingsFollowSecurity();
    void testDisablesAndRestoresControls();
    void missingFieldsWithoutNetwork_data();
    void missingFieldsWithoutNetwork();
    void getDataSavesEmitsAndStaysOpen();
    void getDataIgnoredDuringTest();
    void saveAcceptsCancelRejects();
    void tamperedPasswordShowsBox();
    void unprotectablePasswordKeepsStoredOne();
    void unpluggedPortIsKept();
    void pageSelection();
    void mailPageArrowsHaveRoom();

private:
    // QSettings cannot be copied; the returned object is built directly in the caller. Objects for
    // the same store share their values within a process, so even a short-lived one sees what the
    // dialog has just saved.
    static QSettings mainStore() { return QSettings(QStringLiteral("TalvencoInstruments"), QStringLiteral("Merovan")); }
    template<typename T>
    static T *child(QObject *dialog, const char *name)
    {
        // A missing widget ends the test program with its name in the message, so callers can use
        // the result without a null check.
        T *w = dialog->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("missing child %s", name);
        return w;
    }
    static QString firstPort()
    {
        // Gives a null string on a machine without serial ports, so unpluggedPortIsKept works with
        // and without hardware.
        const auto ports = QSerialPortInfo::availablePorts();
        return ports.isEmpty() ? QString() : ports.first().portName();
    }
};

void TestSettingsDialog::initTestCase()
{
    // Registers the resources by hand, which Qt requires when they are linked in from a static
    // library. mailPageArrowsHaveRoom depends on these images.
    Q_INIT_RESOURCE(resources); // the arrows of the style sheet
}

void TestSettingsDialog::init()
{
    // sync writes the emptied store out at once instead of leaving that to a later event loop run.
    QSettings main = mainStore();
    main.clear();
    main.sync();
    // This store differs from the main one in the organization name only.
    QSettings second(QStringLiteral("Talvenco"), QStringLiteral("Merovan"));
    second.clear();
    second.sync();
}

void TestSettingsDialog::dataPathFallback_data()
{
    QTest::addColumn<QString>("mainValue");
    QTest::addColumn<QString>("secondValue");
    QTest::addColumn<QString>("shown");
    const QString fallback = QDir::homePath() + QStringLiteral("/Merovan");
    // A null string means that the key is not written at all, in contrast to the blank strings
    // further down, which are stored.
    QTest::newRow("neither store") << QString() << QString() << fallback;
    // The stored path is trimmed before it is shown, so the blanks on both sides disappear.
    QTest::newRow("second store only") << QString() << QStringLiteral("  /data/second ") << QStringLiteral("/data/second");
    QTest::newRow("main store wins") << QStringLiteral("/data/main") << QStringLiteral("/data/second")
                                     << QStringLiteral("/data/main");
    // Blanks alone count as no value: three blanks in the main store lead on to the second one,
    // and blanks in both lead to the folder below the home directory.
    QTest::newRow("blank main falls back") << QStringLiteral("   ") << QStringLiteral("/data/second")
                                           << QStringLiteral("/data/second");
    QTest::newRow("blank both") << QStringLiteral(" ") << QStringLiteral(" ") << fallback;
}

void TestSettingsDialog::dataPathFallback()
{
    QFETCH(QString, mainValue);
    QFETCH(QString, secondValue);
    QFETCH(QString, shown);
    {
        // Both objects live in this inner block, so the stores are written out before the dialog
        // loads from them.
        QSettings main = mainStore();
        if (!mainValue.isNull())
            main.setValue(QStringLiteral("paths/data"), mainValue);
        QSettings second(QStringLiteral("Talvenco"), QStringLiteral("Merovan"));
        if (!secondValue.isNull())
            second.setValue(QStringLiteral("paths/data"), secondValue);
    }
    SettingsDialog dialog(nullptr, SettingsDialog::PathsPage);
    auto *edit = child<QLineEdit>(&dialog, "dataPathEdit");
    QCOMPARE(edit->text(), shown);
    // The field only displays the path; it cannot be edited here.
    QVERIFY(!edit->isEnabled());
    dialog.saveSettings();
    // Saving puts the shown path into the main store. A path found in the second store is thus
    // carried over, and the main store wins from then on.
    QCOMPARE(mainStore().value(QStringLiteral("paths/data")).toString(), shown);
    // The second store is never written.
    QSettings second(QStringLiteral("Talvenco"), QStringLiteral("Merovan"));
    // If the key was never written, toString gives an empty string, which compares equal to the
    // null secondValue.
    QCOMPARE(second.value(QStringLiteral("paths/data")).toString(), secondValue);
}

void TestSettingsDialog::storedKeyShownAsRealPath_data()
{
    QTest::addColumn<bool>("inMainStore");
    QTest::newRow("second store") << false;
    QTest::newRow("main store") << true;
}

// Earlier versions stored the lower-cased folder key, which names no folder on Linux.
void TestSettingsDialog::storedKeyShownAsRealPath()
{
    QFETCH(bool, inMainStore);
    QTemporaryDir dir;
    const QString real = dir.path() + QStringLiteral("/Projects/Klaeranlage Nord");
    // The folder has to exist, because the right upper and lower case can only be learned from the
    // file system.
    QVERIFY(QDir().mkpath(real));
    {
        QSettings store = inMainStore ? mainStore() : QSettings(QStringLiteral("Talvenco"), QStringLiteral("Merovan"));
        // The key ends in "/projects/klaeranlage nord", while the folder on disk ends in
        // "/Projects/Klaeranlage Nord". The dialog has to match the two without regard to case and
        // show the spelling on disk.
        store.setValue(QStringLiteral("paths/data"), real.toLower());
    }
    SettingsDialog dialog(nullptr, SettingsDialog::PathsPage);
    QCOMPARE(child<QLineEdit>(&dialog, "dataPathEdit")->text(), real);
    dialog.saveSettings();
    // Saving replaces the lower-cased key by the real path, so the search is not needed again for
    // this store.
    QCOMPARE(mainStore().value(QStringLiteral("paths/data")).toString(), real);
}

void TestSettingsDialog::defaults()
{
    SettingsDialog dialog(nullptr, SettingsDialog::PathsPage);
    // Below the user's home: an installed program's folder is not the user's to write.
    const QString home = QDir::homePath() + QStringLiteral("/Merovan");
    QCOMPARE(child<QLineEdit>(&dialog, "firmwarePathEdit")->text(), home + QStringLiteral("/Firmware"));
    QCOMPARE(child<QLineEdit>(&dialog, "macroPathEdit")->text(), home + QStringLiteral("/Macro"));
    QCOMPARE(child<QComboBox>(&dialog, "securityCombo")->currentIndex(), 0);
    QCOMPARE(child<QSpinBox>(&dialog, "intervalSpin")->value(), 300);
    QVERIFY(!child<QCheckBox>(&dialog, "pollingCheck")->isChecked());
    QVERIFY(child<QLineEdit>(&dialog, "passwordEdit")->text().isEmpty());
    QCOMPARE(child<QLineEdit>(&dialog, "passwordEdit")->echoMode(), QLineEdit::Password);

    dialog.saveSettings();
    QSettings s = mainStore();
    // Nothing had set this key before; the save writes it as true.
    QCOMPARE(s.value(QStringLiteral("project/enable")).toBool(), true);
    // An empty password must not turn into an encrypted empty text. A missing key would read the
    // same here.
    QCOMPARE(s.value(QStringLiteral("mail/encryptedPassword")).toString(), QString());
    QCOMPARE(s.value(QStringLiteral("mail/autoSyncIntervalSeconds")).toInt(), 300);
    QCOMPARE(s.value(QStringLiteral("paths/firmware")).toString(), home + QStringLiteral("/Firmware"));
}

void TestSettingsDialog::intervalClamp_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    // The allowed range is 1 to 86400 seconds, which is one day: 0 and -20 become 1, and 100000
    // becomes 86400.
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -20 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("upper bound") << 86400 << 86400;
    QTest::newRow("above") << 100000 << 86400;
}

void TestSettingsDialog::intervalClamp()
{
    QFETCH(int, stored);
    QFETCH(int, expected);
    // The temporary object ends with this statement, so the value is stored before the dialog is
    // built.
    mainStore().setValue(QStringLiteral("mail/autoSyncIntervalSeconds"), stored);
    SettingsDialog dialog;
    QCOMPARE(child<QSpinBox>(&dialog, "intervalSpin")->value(), expected);
    // The record must hold the same limited value as the spin box, or a mail sync would run with
    // the bad number from the store.
    QCOMPARE(dialog.currentMailSettings().autoSyncIntervalSeconds, expected);
    dialog.saveSettings();
    // Saving repairs the store as well: a stored 100000 is now 86400.
    QCOMPARE(mainStore().value(QStringLiteral("mail/autoSyncIntervalSeconds")).toInt(), expected);
}

void TestSettingsDialog::securityIndex_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    // The position in the combo box is also the stored mode. Numbers that match no entry, such as
    // 7 or -1, fall back to 0, which is TLS.
    QTest::newRow("TLS") << 0 << 0;
    QTest::newRow("STARTTLS") << 1 << 1;
    QTest::newRow("out of range") << 7 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void TestSettingsDialog::securityIndex()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    mainStore().setValue(QStringLiteral("mail/securityMode"), stored);
    SettingsDialog dialog;
    QCOMPARE(child<QComboBox>(&dialog, "securityCombo")->currentIndex(), shown);
    dialog.saveSettings();
    QCOMPARE(mainStore().value(QStringLiteral("mail/securityMode")).toInt(), shown);
}

void TestSettingsDialog::trimmedFieldsAndProtectedPassword()
{
    // The blanks at both ends show whether the password gets trimmed. The umlaut has different
    // bytes in UTF-8 and Latin-1, which matters for the file search below.
    const QString password = QStringLiteral("  Zq9-UniquePässwort  ");
    {
        SettingsDialog dialog;
        child<QLineEdit>(&dialog, "hostEdit")->setText(QStringLiteral("  imap.example.org "));
        child<QLineEdit>(&dialog, "loginEdit")->setText(QStringLiteral(" logger@example.org\t"));
        child<QLineEdit>(&dialog, "passwordEdit")->setText(password);
        child<QCheckBox>(&dialog, "pollingCheck")->setChecked(true);
        child<QComboBox>(&dialog, "securityCombo")->setCurrentIndex(1);
        // Called directly, without showing the dialog or pressing Save, so only the storing itself
        // is tested.
        dialog.saveSettings();
    }
    QSettings s = mainStore();
    QCOMPARE(s.value(QStringLiteral("mail/host")).toString(), QStringLiteral("imap.example.org"));
    QCOMPARE(s.value(QStringLiteral("mail/login")).toString(), QStringLiteral("logger@example.org"));
    QCOMPARE(s.value(QStringLiteral("mail/securityMode")).toInt(), 1);
    QCOMPARE(s.value(QStringLiteral("mail/autoSyncEnabled")).toBool(), true);
    const QString stored = s.value(QStringLiteral("mail/encryptedPassword")).toString();
    // Base64 text of at least one character with up to two padding signs at the end. An empty
    // value would fail here.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$")).match(stored).hasMatch());
    QString error;
    QCOMPARE(PasswordCryptor::decrypt(stored, &error), password);
    QVERIFY(error.isEmpty());

    // A new dialog shows the password as typed, blanks included.
    SettingsDialog again;
    QCOMPARE(child<QLineEdit>(&again, "passwordEdit")->text(), password);

    // The clear password is in no file of the test's home, config and data folders.
    const QString root = QString::fromLocal8Bit(qgetenv("MEROVAN_TEST_TMP"));
    // Without this folder the search below would run in the wrong place and could find nothing to
    // object to.
    QVERIFY(!root.isEmpty());
    // The same text in UTF-8, Latin-1 and UTF-16, the last with two bytes per unit in the
    // machine's byte order. The umlaut, for example, is C3 A4 in UTF-8 but E4 in Latin-1. The
    // blanks are cut off so that a trimmed copy is found as well as a full one. QByteArray copies
    // the UTF-16 bytes, so the temporary string behind them may vanish.
    const QByteArray needles[] = {password.trimmed().toUtf8(), password.trimmed().toLatin1(),
                                  QByteArray(reinterpret_cast<const char *>(password.trimmed().utf16()),
                                             password.trimmed().size() * 2)};
    // Hidden entries are included because settings usually lie below a dot folder such as .config.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Counts only files that could be opened, since the others were not searched.
        ++files;
        const QByteArray content = f.readAll();
        for (const QByteArray &needle : needles)
            QVERIFY2(!content.contains(needle), qPrintable(f.fileName()));
    }
    // With no files read, the loop above would pass without having proved anything.
    QVERIFY(files >= 2);
}

void TestSettingsDialog::mailSettingsFollowSecurity_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("port");
    // The dialog derives the port from the security choice: 993 is the IMAP port with TLS from the
    // start, 143 the one where STARTTLS upgrades a plain connection.
    QTest::newRow("TLS/SSL") << 0 << 0 << 993;
    QTest::newRow("STARTTLS") << 1 << 1 << 143;
}

void TestSettingsDialog::mailSettingsFollowSecurity()
{
    QFETCH(int, index);
    QFETCH(int, mode);
    QFETCH(int, port);
    mainStore().setValue(QStringLiteral("paths/data"), QStringLiteral("/data/x"));
    SettingsDialog dialog;
    child<QComboBox>(&dialog, "securityCombo")->setCurrentIndex(index);
    child<QLineEdit>(&dialog, "hostEdit")->setText(QStringLiteral(" host "));
    child<QLineEdit>(&dialog, "passwordEdit")->setText(QStringLiteral(" p "));
    const MailAccountSettings s = dialog.currentMailSettings();
    QCOMPARE(s.securityMode, mode);
    QCOMPARE(s.port, port);
    // The host is trimmed, but the password keeps its blanks, since they may belong to it.
    QCOMPARE(s.host, QStringLiteral("host"));
    QCOMPARE(s.password, QStringLiteral(" p "));
    // The download folder comes from the data path stored above, not from a field of the mail
    // page.
    QCOMPARE(s.downloadDirectory, QStringLiteral("/data/x"));
    // With nothing stored, the last seen message number starts at 0. The cast gives QCOMPARE the
    // same type on both sides.
    QCOMPARE(s.lastSeenUid, quint64(0));
    // Nothing is stored by building the record.
    QVERIFY(!mainStore().contains(QStringLiteral("mail/host")));
}

void TestSettingsDialog::testDisablesAndRestoresControls()
{
    SettingsDialog dialog(nullptr, SettingsDialog::ModemPage);
    dialog.show();
    // Names under .invalid are reserved and never resolve, so the test fails without a server. All
    // three required fields are filled, or the dialog would stop at its check for missing ones.
    child<QLineEdit>(&dialog, "hostEdit")->setText(QStringLiteral("imap.invalid"));
    child<QLineEdit>(&dialog, "loginEdit")->setText(QStringLiteral("user"));
    child<QLineEdit>(&dialog, "passwordEdit")->setText(QStringLiteral("pw"));

    // The mail fields, and the buttons that would start another action or save while the test is
    // running.
    const QList<QWidget *> locked = {child<QLineEdit>(&dialog, "hostEdit"), child<QComboBox>(&dialog, "securityCombo"),
                                     child<QLineEdit>(&dialog, "loginEdit"), child<QLineEdit>(&dialog, "passwordEdit"),
                                     child<QCheckBox>(&dialog, "pollingCheck"), child<QSpinBox>(&dialog, "intervalSpin"),
                                     child<QPushButton>(&dialog, "testButton"), child<QPushButton>(&dialog, "fetchButton"),
                                     child<QPushButton>(&dialog, "saveButton")};
    // Cancel, the page list and the path page stay usable, so a slow server does not lock the user
    // in.
    const QList<QWidget *> free = {child<QPushButton>(&dialog, "cancelButton"), dialog.findChild<QListWidget *>(),
                                   child<QLineEdit>(&dialog, "firmwarePathEdit"),
                                   child<QPushButton>(&dialog, "firmwareBrowseButton")};

    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // The click returns while the connection test is still running, so the locked state can be
    // checked right after it.
    child<QPushButton>(&dialog, "testButton")->click();
    for (QWidget *w : locked)
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    for (QWidget *w : free)
        QVERIFY(w->isEnabled());
    // A second start while running does nothing.
    QMetaObject::invokeMethod(&dialog, "onMailTestClicked");

    // Runs the event loop until the result box has been seen and answered.
    QTRY_COMPARE(answerer.seen().size(), 1);
    // Only the beginning is compared, because the last part gives the reason for the failure.
    QVERIFY(answerer.seen().first().startsWith(QStringLiteral("Mail Settings\nConnection test failed.\n")));
    for (QWidget *w : locked)
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    // Lets queued events run, so that a box from a second test would still be counted below.
    QTest::qWait(0);
    QCOMPARE(answerer.seen().size(), 1);
    // Testing uses the values in the fields without saving them.
    QVERIFY(!mainStore().contains(QStringLiteral("mail/host")));
}

void TestSettingsDialog::missingFieldsWithoutNetwork_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::newRow("no host") << QString() << QStringLiteral("user") << QStringLiteral("pw");
    // For host and login, blanks alone are as good as nothing, so these rows expect the same
    // message as the empty ones.
    QTest::newRow("blank host") << QStringLiteral("   ") << QStringLiteral("user") << QStringLiteral("pw");
    QTest::newRow("no login") << QStringLiteral("127.0.0.1") << QString() << QStringLiteral("pw");
    QTest::newRow("blank login") << QStringLiteral("127.0.0.1") << QStringLiteral(" \t") << QStringLiteral("pw");
    QTest::newRow("no password") << QStringLiteral("127.0.0.1") << QStringLiteral("user") << QString();
}

void TestSettingsDialog::missingFieldsWithoutNetwork()
{
    QFETCH(QString, host);
    QFETCH(QString, login);
    QFETCH(QString, password);
    // Every connection attempt of the process would reach this proxy.
    QTcpServer proxy;
    // The server only listens and never answers. A connection waiting here would show that the
    // dialog had gone to the network in spite of the missing field.
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));

    SettingsDialog dialog(nullptr, SettingsDialog::ModemPage);
    dialog.show();
    child<QLineEdit>(&dialog, "hostEdit")->setText(host);
    child<QLineEdit>(&dialog, "loginEdit")->setText(login);
    child<QLineEdit>(&dialog, "passwordEdit")->setText(password);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    child<QPushButton>(&dialog, "testButton")->click();
    QTRY_COMPARE(answerer.seen().size(), 1);
    // The whole text can be compared here, because it comes from the dialog's own check and not
    // from a network error.
    QCOMPARE(answerer.seen().first(),
             QStringLiteral("Mail Settings\nConnection test failed.\nLogin, password and host are required."));
    QVERIFY(!proxy.hasPendingConnections());
    // Asks the listening socket itself once, without waiting, in case the event loop has not yet
    // reported a connection.
    QVERIFY(!proxy.waitForNewConnection(0));
    // The application proxy holds for the whole process and would otherwise send the connections
    // of later tests to a server that is gone.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestSettingsDialog::getDataSavesEmitsAndStaysOpen()
{
    SettingsDialog dialog(nullptr, SettingsDialog::ModemPage);
    dialog.show();
    QStringList order;
    // The entry contains the host as stored at the moment of the signal.
    // "applied:mail.example.org" therefore proves that saving came before the signal, and that the
    // host had been trimmed.
    connect(&dialog, &SettingsDialog::settingsApplied, this, [&] {
        order << QStringLiteral("applied:") + mainStore().value(QStringLiteral("mail/host")).toString();
    });
    connect(&dialog, &SettingsDialog::mailFetchRequested, this, [&] { order << QStringLiteral("fetch"); });
    child<QLineEdit>(&dialog, "hostEdit")->setText(QStringLiteral(" mail.example.org "));
    child<QPushButton>(&dialog, "fetchButton")->click();
    // Both slots run inside click(), so the list is complete without waiting. The fetch must come
    // last, because its receiver relies on settings that have already been applied.
    QCOMPARE(order, (QStringList{QStringLiteral("applied:mail.example.org"), QStringLiteral("fetch")}));
    QVERIFY(dialog.isVisible());
    // 0 is the initial result but also the value of Rejected, so it is the visibility check above
    // that shows the dialog is still open.
    QCOMPARE(dialog.result(), 0);

    // Cancel afterwards keeps what "Get data" saved.
    child<QLineEdit>(&dialog, "hostEdit")->setText(QStringLiteral("other.example.org"));
    child<QPushButton>(&dialog, "cancelButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The later edit to other.example.org is dropped, but the host saved by the earlier click is
    // not taken back.
    QCOMPARE(mainStore().value(QStringLiteral("mail/host")).toString(), QStringLiteral("mail.example.org"));
}

void TestSettingsDialog::getDataIgnoredDuringTest()
{
    SettingsDialog dialog(nullptr, SettingsDialog::ModemPage);
    dialog.show();
    QSignalSpy applied(&dialog, &SettingsDialog::settingsApplied);
    QSignalSpy fetch(&dialog, &SettingsDialog::mailFetchRequested);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // The empty fields make this test fail, but its result must come later through the event loop.
    // If the box appeared inside click(), the two calls below would no longer fall within a
    // running test.
    child<QPushButton>(&dialog, "testButton")->click();
    // The buttons are disabled now and a click on them would do nothing. Calling the slots by name
    // shows that they refuse on their own as well.
    QMetaObject::invokeMethod(&dialog, "onMailFetchClicked");
    QMetaObject::invokeMethod(&dialog, "onSaveClicked");
    QCOMPARE(applied.size(), 0);
    QCOMPARE(fetch.size(), 0);
    QVERIFY(dialog.isVisible());
    QTRY_COMPARE(answerer.seen().size(), 1);
    QVERIFY(!mainStore().contains(QStringLiteral("mail/host")));
}

void TestSettingsDialog::saveAcceptsCancelRejects()
{
    {
        SettingsDialog dialog;
        dialog.show();
        child<QLineEdit>(&dialog, "macroPathEdit")->setText(QStringLiteral(" /macros "));
        child<QPushButton>(&dialog, "cancelButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The store was empty before, so a missing key proves that cancel wrote nothing.
        QVERIFY(!mainStore().contains(QStringLiteral("paths/macro")));
    }
    SettingsDialog dialog;
    dialog.show();
    QSignalSpy applied(&dialog, &SettingsDialog::settingsApplied);
    QSignalSpy fetch(&dialog, &SettingsDialog::mailFetchRequested);
    child<QLineEdit>(&dialog, "macroPathEdit")->setText(QStringLiteral(" /macros "));
    // As the default button, Save is also what Return triggers.
    QVERIFY(child<QPushButton>(&dialog, "saveButton")->isDefault());
    child<QPushButton>(&dialog, "saveButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(applied.size(), 1);
    // Save applies the settings without fetching mail; that signal belongs to the "Get data"
    // button.
    QCOMPARE(fetch.size(), 0);
    // The macro path is stored as typed, blanks included, unlike the host and login.
    QCOMPARE(mainStore().value(QStringLiteral("paths/macro")).toString(), QStringLiteral(" /macros "));
}

void TestSettingsDialog::tamperedPasswordShowsBox()
{
    // The change is made in the decoded bytes and encoded again, so the stored text stays valid
    // Base64 of the same length. The XOR with 0x40 flips one bit and so changes the last byte
    // whatever its value, which leaves the error to the decryption itself.
    QByteArray blob = QByteArray::fromBase64(PasswordCryptor::encrypt(QStringLiteral("secret"), nullptr).toLatin1());
    blob[blob.size() - 1] = char(blob.at(blob.size() - 1) ^ 0x40);
    mainStore().setValue(QStringLiteral("mail/encryptedPassword"), QString::fromLatin1(blob.toBase64()));

    // Has to be announced before the dialog is built. The text must match to the letter, and the
    // test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Stored mail password could not be decrypted \"Decryption failed with code -1\"");
    ModalAnswerer answerer;
    // The constructor itself opens the box while loading the password, so the answer must be ready
    // by then.
    answerer.answer(QStringLiteral("OK"));
    SettingsDialog dialog;
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral(
                                  "Mail Settings\nSaved mail password could not be decrypted.\nDecryption failed with code -1")});
    // After a failed decryption the field stays empty instead of showing damaged text.
    QVERIFY(child<QLineEdit>(&dialog, "passwordEdit")->text().isEmpty());
}

void TestSettingsDialog::unprotectablePasswordKeepsStoredOne()
{
    {
        SettingsDialog dialog;
        child<QLineEdit>(&dialog, "passwordEdit")->setText(QStringLiteral("first"));
        dialog.saveSettings();
    }
    // Kept to show later that a failed save leaves the stored password exactly as it was.
    const QString before = mainStore().value(QStringLiteral("mail/encryptedPassword")).toString();
    QVERIFY(!before.isEmpty());
    const QByteArray keyFile = QFile::encodeName(PasswordCryptor::keyFilePath());
    // Lets group and others read the key file. The password code refuses such a file, so from here
    // on both decrypting and encrypting fail.
    QCOMPARE(::chmod(keyFile.constData(), 0644), 0);

    // One warning comes from loading the old password and the second from trying to protect the
    // new one.
    QTest::ignoreMessage(QtWarningMsg, "Stored mail password could not be decrypted \"Checking the key file failed with code 13\"");
    QTest::ignoreMessage(QtWarningMsg, "Mail password could not be protected \"Checking the key file failed with code 13\"");
    ModalAnswerer answerer;
    // Two boxes are expected: the first while the dialog is being built, the second after the
    // click on Save.
    answerer.answerAll({QStringLiteral("OK"), QStringLiteral("OK")});
    SettingsDialog dialog;
    dialog.show();
    QSignalSpy applied(&dialog, &SettingsDialog::settingsApplied);
    child<QLineEdit>(&dialog, "passwordEdit")->setText(QStringLiteral("second"));
    child<QLineEdit>(&dialog, "hostEdit")->setText(QStringLiteral("h"));
    child<QPushButton>(&dialog, "saveButton")->click();
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().at(0), QStringLiteral("Mail Settings\nSaved mail password could not be decrypted.\n"
                                                   "Checking the key file failed with code 13"));
    QCOMPARE(answerer.seen().at(1),
             QStringLiteral("Mail Settings\nMail password was not saved.\nChecking the key file failed with code 13"));
    // A password that cannot be protected does not stop the rest: the dialog closes as accepted,
    // the signal goes out and the host is stored.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(applied.size(), 1);
    QCOMPARE(mainStore().value(QStringLiteral("mail/host")).toString(), QStringLiteral("h"));
    // The old encrypted value must survive; neither the new password in clear text nor an empty
    // value may take its place.
    QCOMPARE(mainStore().value(QStringLiteral("mail/encryptedPassword")).toString(), before);

    // Back to access for the owner only, which the decryption below needs, as do later tests that
    // use the same key file.
    QCOMPARE(::chmod(keyFile.constData(), 0600), 0);
    // The old value can still be decrypted, so the failed save did not replace the key either.
    QCOMPARE(PasswordCryptor::decrypt(before, nullptr), QStringLiteral("first"));
}

void TestSettingsDialog::unpluggedPortIsKept()
{
    {
        SettingsDialog dialog;
        dialog.saveSettings();
    }
    // Nothing stored: the first port present, or nothing.
    QCOMPARE(mainStore().value(QStringLiteral("vek/com")).toString(), firstPort());

    // A port that is stored but not present must survive a save; otherwise opening the settings
    // with the adapter unplugged would lose the user's choice.
    mainStore().setValue(QStringLiteral("vek/com"), QStringLiteral("ttyNotPluggedIn7"));
    {
        SettingsDialog dialog;
        dialog.saveSettings();
    }
    QCOMPARE(mainStore().value(QStringLiteral("vek/com")).toString(), QStringLiteral("ttyNotPluggedIn7"));
}

void TestSettingsDialog::pageSelection()
{
    SettingsDialog paths(nullptr, SettingsDialog::PathsPage);
    auto *stack = paths.findChild<QStackedWidget *>(QStringLiteral("PageStack"));
    QCOMPARE(stack->currentIndex(), 0);
    // Choosing a row in the list switches the stack: row 0 is the path page, row 1 the modem page.
    paths.findChild<QListWidget *>(QStringLiteral("NavList"))->setCurrentRow(1);
    QCOMPARE(stack->currentIndex(), 1);
    SettingsDialog modem(nullptr, SettingsDialog::ModemPage);
    QCOMPARE(modem.findChild<QStackedWidget *>(QStringLiteral("PageStack"))->currentIndex(), 1);
    QCOMPARE(modem.windowTitle(), QStringLiteral("Settings"));
    QVERIFY(modem.isModal());
}

namespace {

// Dark pixels in the middle half of rect: where the arrow of a button belongs.
int arrowPixels(const QImage &image, const QRect &rect)
{
    // Cuts a quarter off each side so that borders do not count: a button of 16 by 12 pixels
    // leaves the inner 8 by 6. The rectangle is in widget coordinates, which equal image pixels at
    // a device pixel ratio of 1.
    const QRect middle = rect.adjusted(rect.width() / 4, rect.height() / 4, -rect.width() / 4, -rect.height() / 4);
    int dark = 0;
    // The bottom and right of a QRect still belong to it, hence the comparison with <=.
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 140 ? 1 : 0;
    return dark;
}

} // namespace

// Under the dialog's style sheet the buttons need rules of their own; without them the
// arrows were squeezed into the frame's corner or not drawn at all.
void TestSettingsDialog::mailPageArrowsHaveRoom()
{
    SettingsDialog dialog(nullptr, SettingsDialog::ModemPage);
    dialog.show();
    // Layout and style must be settled before positions are measured and pixels are counted.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // An arrow that is missing or squeezed into a corner leaves fewer dark pixels than this in the
    // middle of its button.
    constexpr int kMinArrowPixels = 20;

    auto *spin = child<QSpinBox>(&dialog, "intervalSpin");
    spin->setValue(300); // both directions enabled
    QStyleOptionSpinBox spinOption;
    // Copies only what all widgets have in common, such as size, state and palette. The spin box's
    // own values are set by hand below, as the widget's function for filling them is protected.
    spinOption.initFrom(spin);
    spinOption.subControls = QStyle::SC_All;
    spinOption.frame = true;
    spinOption.buttonSymbols = spin->buttonSymbols();
    spinOption.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QImage spinImage = spin->grab().toImage();
    // The style is asked for the same rectangles it uses for drawing, so the check follows the
    // style sheet rather than fixed positions.
    const QRect edit = spin->style()->subControlRect(QStyle::CC_SpinBox, &spinOption, QStyle::SC_SpinBoxEditField, spin);
    for (const QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect rect = spin->style()->subControlRect(QStyle::CC_SpinBox, &spinOption, button, spin);
        // A button reaching into the text field would cover the digits.
        QVERIFY(!rect.intersects(edit));
        const int pixels = arrowPixels(spinImage, rect);
        QVERIFY2(pixels >= kMinArrowPixels, qPrintable(QStringLiteral("spin arrow: %1 pixels").arg(pixels)));
    }

    auto *combo = child<QComboBox>(&dialog, "securityCombo");
    QStyleOptionComboBox comboOption;
    // The combo box needs the same treatment: common values first, then its own by hand.
    comboOption.initFrom(combo);
    comboOption.subControls = QStyle::SC_All;
    comboOption.frame = true;
    comboOption.editable = combo->isEditable();
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &comboOption, QStyle::SC_ComboBoxArrow, combo);
    const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &comboOption, QStyle::SC_ComboBoxEditField, combo);
    // The arrow must have its own space beside the text of the current entry.
    QVERIFY(!arrow.intersects(text));
    const int pixels = arrowPixels(combo->grab().toImage(), arrow);
    QVERIFY2(pixels >= kMinArrowPixels, qPrintable(QStringLiteral("combo arrow: %1 pixels").arg(pixels)));
}

MEROVAN_TEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
