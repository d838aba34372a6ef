/*
 * Checks that the five display switches are loaded from and saved to QSettings under their own
 * keys. One data-driven test takes each switch through default, stored key and round trip,
 * reaching the switch by a pointer to member. The tests share one INI file in a temporary
 * directory, which is removed before each run so that defaults are really read from an empty
 * store.
 */
#include "teststart.h"
#include "displaysettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using Member = bool DisplaySettings::*;
Q_DECLARE_METATYPE(Member)

class TestDisplaySettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void eachSwitch_data();
    void eachSwitch();
    void saveWritesAllFive();

private:
    // Each call opens the same file anew. QSettings cannot be copied; returning the temporary
    // directly relies on guaranteed copy elision.
    QSettings store() const { return QSettings(m_dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat); }
    QTemporaryDir m_dir;
};

void TestDisplaySettings::init()
{
    QVERIFY(m_dir.isValid());
    // On the first run there is no file yet, so the result of remove() is not checked.
    QFile::remove(m_dir.filePath(QStringLiteral("s.conf")));
}

// The fallback is the value expected from an empty store; only the zero line is on by default.
void TestDisplaySettings::eachSwitch_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Member>("member");
    QTest::addColumn<bool>("fallback");
    QTest::newRow("grid") << "Display/Grid" << &DisplaySettings::grid << false;
    QTest::newRow("zero line") << "Display/ZeroLine" << &DisplaySettings::zeroLine << true;
    QTest::newRow("resolution") << "Display/Resolution" << &DisplaySettings::resolution << false;
    QTest::newRow("target limits") << "Display/TargetLimits" << &DisplaySettings::targetLimits << false;
    QTest::newRow("curves overlapping") << "Display/CurvesOverlapping" << &DisplaySettings::curvesOverlapping << false;
}

void TestDisplaySettings::eachSwitch()
{
    QFETCH(QString, key);
    QFETCH(Member, member);
    QFETCH(bool, fallback);

    const QSettings empty = store();
    QCOMPARE(DisplaySettings::load(empty).*member, fallback);

    // The key is read under its own name and only changes its own switch.
    {
        QSettings settings = store();
        settings.setValue(key, !fallback);
    }
    const QSettings written = store();
    DisplaySettings loaded = DisplaySettings::load(written);
    QCOMPARE(loaded.*member, !fallback);
    // With the tested switch put back, the whole struct must equal the defaults. A key that also
    // touched another switch would fail here.
    loaded.*member = fallback;
    QCOMPARE(loaded, DisplaySettings());

    // Round trip of the flipped switch through save and load.
    DisplaySettings flipped;
    flipped.*member = !fallback;
    {
        QSettings settings = store();
        flipped.save(settings);
    }
    const QSettings saved = store();
    // Reads the raw key, since a wrong name used by both save() and load() would still pass the
    // round trip.
    QCOMPARE(saved.value(key).toBool(), !fallback);
    QCOMPARE(DisplaySettings::load(saved), flipped);
}

void TestDisplaySettings::saveWritesAllFive()
{
    {
        QSettings settings = store();
        // Saves untouched defaults: values equal to the default must be written too.
        DisplaySettings().save(settings);
    }
    QSettings settings = store();
    settings.beginGroup(QStringLiteral("Display"));
    QStringList keys = settings.childKeys();
    keys.sort();
    QCOMPARE(keys, QStringList({QStringLiteral("CurvesOverlapping"), QStringLiteral("Grid"),
                                QStringLiteral("Resolution"), QStringLiteral("TargetLimits"),
                                QStringLiteral("ZeroLine")}));
    QCOMPARE(settings.value(QStringLiteral("ZeroLine")).toBool(), true);
}

MEROVAN_TEST_GUILESS_MAIN(TestDisplaySettings)
#include "tst_displaysettings.moc"
