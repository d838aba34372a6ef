#include "cachechecksum.h"

#include <QByteArray>
#include <QSet>
#include <QTest>

#include <cstring>
#include "teststart.h"

namespace {

// Bytes that look like nothing in particular.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

quint64 checksumOf(const QByteArray &bytes)
{
    return CacheChecksum::of(bytes.constData(), size_t(bytes.size()));
}

} // namespace

class TestCacheChecksum : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameValueHoweverCut_data();
    void sameValueHoweverCut();
    void everyChangeShows_data();
    void everyChangeShows();
    void knownValues_data();
    void knownValues();
};

void TestCacheChecksum::sameValueHoweverCut_data()
{
    // The reader sums what it reads in slices of its own, the writer item by item.
    QTest::addColumn<QList<int>>("pieces");
    QTest::newRow("bytes one by one, then the rest") << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("short of a stripe, then over it") << QList<int>{63, 2, 62, 65};
    QTest::newRow("whole stripes") << QList<int>{64, 128, 64 * 15};
    QTest::newRow("around a block") << QList<int>{1023, 1, 1025, 7};
    QTest::newRow("large slices") << QList<int>{128 * 1024 + 3, 128 * 1024, 5};
    QTest::newRow("the items of a header") << QList<int>{4, 2, 8, 8, 1, 8, 8, 8, 13, 13, 13, 13, 4};
}

void TestCacheChecksum::sameValueHoweverCut()
{
    QFETCH(QList<int>, pieces);
    const QByteArray bytes = noise(300 * 1024 + 17);
    CacheChecksum checksum;
    qsizetype at = 0;
    for (int i = 0; at < bytes.size(); ++i) {
        const qsizetype piece = qMin<qsizetype>(i < pieces.size() ? pieces.at(i) : bytes.size(), bytes.size() - at);
        checksum.add(bytes.constData() + at, size_t(piece));
        at += piece;
        // Asking in between changes nothing.
        if (i == 1)
            QCOMPARE(checksum.value(), CacheChecksum::of(bytes.constData(), size_t(at)));
    }
    QCOMPARE(checksum.value(), checksumOf(bytes));
}

void TestCacheChecksum::everyChangeShows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("noise") << noise(3 * 1024 + 40);
    QTest::newRow("zeros") << QByteArray(3 * 1024 + 40, '\0');
    QTest::newRow("one repeated double") << QByteArray(3 * 1024 + 40, '\x3f');
}

void TestCacheChecksum::everyChangeShows()
{
    QFETCH(QByteArray, bytes);
    const quint64 original = checksumOf(bytes);
    QSet<quint64> seen{original};
    // A bit turned over anywhere, low or high in its byte.
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        for (const char flip : {'\x01', '\x80'}) {
            QByteArray damaged = bytes;
            damaged[at] = char(damaged.at(at) ^ flip);
            const quint64 value = checksumOf(damaged);
            QVERIFY2(!seen.contains(value), qPrintable(QStringLiteral("at %1").arg(at)));
            seen.insert(value);
        }
    }
    // Two stripes of a block swapped, two 8-byte words of a stripe swapped.
    QByteArray swapped = noise(1024);
    const quint64 before = checksumOf(swapped);
    QByteArray stripe = swapped.mid(64, 64);
    swapped.replace(64, 64, swapped.mid(192, 64));
    swapped.replace(192, 64, stripe);
    QVERIFY(checksumOf(swapped) != before);
    QByteArray words = noise(64);
    const quint64 wordsBefore = checksumOf(words);
    const QByteArray word = words.mid(0, 8);
    words.replace(0, 8, words.mid(8, 8));
    words.replace(8, 8, word);
    QVERIFY(checksumOf(words) != wordsBefore);
    // Cut short or grown by a zero.
    QVERIFY(checksumOf(bytes.chopped(1)) != original);
    QVERIFY(checksumOf(bytes + '\0') != original);
    QVERIFY(checksumOf(QByteArray()) != checksumOf(QByteArray(1, '\0')));
}

void TestCacheChecksum::knownValues_data()
{
    // Stored in every cache file: a machine with or without AVX2, or a later build, must come
    // to the same values, or every file on a shared folder would be rebuilt by each in turn.
    QTest::addColumn<int>("size");
    QTest::addColumn<quint64>("value");
    QTest::newRow("nothing") << 0 << Q_UINT64_C(2790619648684768196);
    QTest::newRow("a byte") << 1 << Q_UINT64_C(748457931919768017);
    QTest::newRow("a byte short of a stripe") << 63 << Q_UINT64_C(5612193339356491675);
    QTest::newRow("a stripe") << 64 << Q_UINT64_C(10995448509317919610);
    QTest::newRow("short of a block") << 1000 << Q_UINT64_C(10567485588631559477);
    QTest::newRow("blocks and a rest") << 5000 << Q_UINT64_C(5350799474800278471);
}

void TestCacheChecksum::knownValues()
{
    QFETCH(int, size);
    QFETCH(quint64, value);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    QCOMPARE(checksumOf(bytes), value);
}

MEROVAN_TEST_MAIN(TestCacheChecksum)

#include "tst_cachechecksum.moc"
