/*
 * Checks PasswordCryptor from outside: text goes through encrypt() and comes back through
 * decrypt(), while both work with a key in a file below keyDirectory(). The first encrypt of a
 * non-empty text makes that key, so many tests call encrypt() first, then damage the text, the
 * file or its permissions and look at the next call. Errors are reported by an empty result plus a
 * message in an optional string. Since the key file is state shared between tests, init() removes
 * its folder before each of them.
 */
#include "passwordcryptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include "teststart.h"

class TestPasswordCryptor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void roundTrip_data();
    void roundTrip();
    void emptyTexts();
    void badInput_data();
    void badInput();
    void keyFileIsPrivate();
    void keyReadableByOthersIsRefused_data();
    void keyReadableByOthersIsRefused();
    void linkedKeyFileIsRefused();
    void missingKeyCannotDecrypt();

private:
    static QString base64Pattern() { return QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"); }
};

void TestPasswordCryptor::init()
{
    // QVERIFY leaves init() when it fails, so the recursive removal below runs only if the config
    // location begins with the value of MEROVAN_TEST_TMP. Keep this order, or a wrong setup could
    // delete a real key folder.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(
        QString::fromLocal8Bit(qgetenv("MEROVAN_TEST_TMP"))));
    QDir(PasswordCryptor::keyDirectory()).removeRecursively();
}

void TestPasswordCryptor::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << QStringLiteral("secret");
    QTest::newRow("blanks kept") << QStringLiteral("  pass word  ");
    QTest::newRow("cyrillic and greek") << QStringLiteral("пароль-κωδικός");
    // This character lies above U+FFFF and takes two UTF-16 units in a QString, so the text has
    // size 5, not 4.
    QTest::newRow("outside the BMP") << QStringLiteral("key\U0001F511");
    QTest::newRow("one char") << QStringLiteral("x");
    QTest::newRow("long") << QString(5000, QLatin1Char('z'));
}

void TestPasswordCryptor::roundTrip()
{
    QFETCH(QString, password);
    // Starting from a non-empty text proves that a successful call clears the error instead of
    // leaving it alone.
    QString error = QStringLiteral("stale");
    const QString stored = PasswordCryptor::encrypt(password, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(QRegularExpression(base64Pattern()).match(stored).hasMatch());
    // A short password can turn up in Base64 text by chance: "x" is itself a Base64 character.
    // From six characters on, as with "secret", a chance match is unlikely enough to test for.
    if (password.size() >= 6)
        QVERIFY(!stored.contains(password));

    error = QStringLiteral("stale");
    QCOMPARE(PasswordCryptor::decrypt(stored, &error), password);
    QVERIFY(error.isEmpty());
    QCOMPARE(PasswordCryptor::decrypt(stored, nullptr), password);

    // A fresh nonce every time; the same key decrypts both.
    const QString again = PasswordCryptor::encrypt(password, nullptr);
    QVERIFY(again != stored);
    QCOMPARE(PasswordCryptor::decrypt(again, nullptr), password);
}

void TestPasswordCryptor::emptyTexts()
{
    QString error = QStringLiteral("stale");
    // Empty text is passed through as empty in both directions and counts as success, so the error
    // is cleared here too.
    QCOMPARE(PasswordCryptor::encrypt(QString(), &error), QString());
    QVERIFY(error.isEmpty());
    error = QStringLiteral("stale");
    QCOMPARE(PasswordCryptor::decrypt(QString(), &error), QString());
    QVERIFY(error.isEmpty());
    // Nothing to protect: no key is made.
    QVERIFY(!QFileInfo::exists(PasswordCryptor::keyFilePath()));
}

void TestPasswordCryptor::badInput_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expectedError");
    // Whatever decodes as Base64 but cannot be decrypted gives this one message; only undecodable
    // text has a message of its own.
    const QString failed = QStringLiteral("Decryption failed with code -1");
    QTest::newRow("no base64 at all") << QStringLiteral("none") << QStringLiteral("Encrypted password is not valid Base64.");
    QTest::newRow("tampered") << QStringLiteral("tamper") << failed;
    QTest::newRow("wrong version") << QStringLiteral("version") << failed;
    QTest::newRow("too short") << QStringLiteral("short") << failed;
    QTest::newRow("foreign bytes") << QStringLiteral("foreign") << failed;
}

void TestPasswordCryptor::badInput()
{
    QFETCH(QString, damage);
    QFETCH(QString, expectedError);
    const QString good = PasswordCryptor::encrypt(QStringLiteral("secret"), nullptr);
    QVERIFY(!good.isEmpty());
    // The damage is done to the decoded bytes and encoded again, so these rows get past the Base64
    // check and fail in the decryption itself.
    QByteArray bytes = QByteArray::fromBase64(good.toLatin1());
    QString stored;
    if (damage == QLatin1String("none")) {
        stored = QStringLiteral("!!!!");
    } else if (damage == QLatin1String("tamper")) {
        // Flipping one bit near the end keeps the length and the first byte intact, so only a
        // check of the content can notice it.
        bytes[bytes.size() - 2] = char(bytes.at(bytes.size() - 2) ^ 0x01);
        stored = QString::fromLatin1(bytes.toBase64());
    } else if (damage == QLatin1String("version")) {
        // Only the first byte changes; the rest is still what encrypt() produced under the current
        // key.
        bytes[0] = char(7);
        stored = QString::fromLatin1(bytes.toBase64());
    } else if (damage == QLatin1String("short")) {
        stored = QString::fromLatin1(bytes.left(20).toBase64());
    } else {
        // The remaining row, "foreign": 64 equal bytes that never came from encrypt().
        stored = QString::fromLatin1(QByteArray(64, '\x01').toBase64());
    }
    QString error;
    QCOMPARE(PasswordCryptor::decrypt(stored, &error), QString());
    QCOMPARE(error, expectedError);
    // A failing call must also accept a null error pointer and still return an empty text.
    QCOMPARE(PasswordCryptor::decrypt(stored, nullptr), QString());
}

void TestPasswordCryptor::keyFileIsPrivate()
{
    QString error;
    QVERIFY(!PasswordCryptor::encrypt(QStringLiteral("secret"), &error).isEmpty());
    struct stat st {};
    // lstat() does not follow a symbolic link, so a link in place of the key would fail the
    // S_ISREG check below instead of passing as its target.
    QCOMPARE(::lstat(QFile::encodeName(PasswordCryptor::keyFilePath()).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    // The mask drops the file type bits and keeps the permissions, which must be exactly read and
    // write for the owner.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(int(st.st_size), 32);
    QCOMPARE(::lstat(QFile::encodeName(PasswordCryptor::keyDirectory()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // No temporary files are left beside the key.
    QCOMPARE(QDir(PasswordCryptor::keyDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("merovan.key")});
}

void TestPasswordCryptor::keyReadableByOthersIsRefused_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("mode");
    QTest::newRow("file 0644") << false << 0644;
    QTest::newRow("file 0640") << false << 0640;
    QTest::newRow("folder 0755") << true << 0755;
}

void TestPasswordCryptor::keyReadableByOthersIsRefused()
{
    QFETCH(bool, folder);
    QFETCH(int, mode);
    const QString stored = PasswordCryptor::encrypt(QStringLiteral("secret"), nullptr);
    QVERIFY(!stored.isEmpty());
    // Just one of the two is loosened per row; the other keeps the private mode that encrypt()
    // gave it, so the message shows which check refused.
    const QString path = folder ? PasswordCryptor::keyDirectory() : PasswordCryptor::keyFilePath();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    QString error;
    QCOMPARE(PasswordCryptor::encrypt(QStringLiteral("secret"), &error), QString());
    // Code 13 is EACCES on Linux. The key itself is intact here, so its permissions alone make
    // both encrypt() and decrypt() refuse it.
    QCOMPARE(error, folder ? QStringLiteral("Checking the key folder failed with code 13")
                           : QStringLiteral("Checking the key file failed with code 13"));
    QCOMPARE(PasswordCryptor::decrypt(stored, &error), QString());
    QVERIFY(error.startsWith(folder ? QStringLiteral("Checking the key folder") : QStringLiteral("Checking the key file")));
}

void TestPasswordCryptor::linkedKeyFileIsRefused()
{
    QVERIFY(!PasswordCryptor::encrypt(QStringLiteral("secret"), nullptr).isEmpty());
    const QString moved = PasswordCryptor::keyDirectory() + QStringLiteral("/elsewhere.key");
    // Renaming keeps the content and the mode of the key, so the link made next leads to a valid
    // private key. What gets refused is the link itself.
    QVERIFY(QFile::rename(PasswordCryptor::keyFilePath(), moved));
    QVERIFY(QFile::link(moved, PasswordCryptor::keyFilePath()));
    QString error;
    QCOMPARE(PasswordCryptor::encrypt(QStringLiteral("secret"), &error), QString());
    // Only the start of the message is compared, which leaves the system's error number open.
    QVERIFY2(error.startsWith(QStringLiteral("Opening the key file failed with code")), qPrintable(error));
}

void TestPasswordCryptor::missingKeyCannotDecrypt()
{
    const QString stored = PasswordCryptor::encrypt(QStringLiteral("secret"), nullptr);
    QVERIFY(QFile::remove(PasswordCryptor::keyFilePath()));
    QString error;
    QCOMPARE(PasswordCryptor::decrypt(stored, &error), QString());
    // Code 2 is ENOENT: the missing file is reported as such and not as a failed decryption.
    QCOMPARE(error, QStringLiteral("Opening the key file failed with code 2"));
    // Decrypting makes no key; the next encrypt makes a new one that cannot open the old text.
    QVERIFY(!QFileInfo::exists(PasswordCryptor::keyFilePath()));
    QVERIFY(!PasswordCryptor::encrypt(QStringLiteral("other"), nullptr).isEmpty());
    // The message changes from code 2 to -1 because a key file exists again, but with a different
    // key from the one that made this text.
    QCOMPARE(PasswordCryptor::decrypt(stored, &error), QString());
    QCOMPARE(error, QStringLiteral("Decryption failed with code -1"));
}

MEROVAN_TEST_GUILESS_MAIN(TestPasswordCryptor)
#include "tst_passwordcryptor.moc"
