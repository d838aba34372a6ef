// Writes the seed corpus of every fuzz target: small valid inputs made with the test builders.
//   merovan_fuzz_seeds <folder>   writes <folder>/<target>/<seed>
#include "bleseeds.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "simulatedvekdevice.h"
#include "zulfilebuilder.h"

#include "binloadcache.h"
#include "operationmarker.h"
#include "scannode.h"
#include "treecache.h"
#include "vekframe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <limits>

namespace {

QString g_root;
// Drops to false at the first failure and never goes back. The remaining seeds are still tried,
// and main() turns it into the exit code.
bool g_ok = true;

// An existing file of the same name is overwritten, so names have to differ within a target. A
// failed write is reported and noted in g_ok instead of ending the run. The call at the end goes
// one level deep, because the second target is not copied again.
void seed(const QString &target, const QString &name, const QByteArray &content)
{
    const QString folder = g_root + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write seed %s/%s\n", qPrintable(target), qPrintable(name));
        g_ok = false;
    }
    // The exchanges run on the in-process line and on the pseudo-terminal from the same seeds.
    if (target == QLatin1String("fuzz_vek2transport"))
        seed(QStringLiteral("fuzz_ptytransport"), name, content);
}

// High byte first, as lineScriptChunks() reads it: 0x1234 gives 12 34. Higher bits are dropped.
QByteArray be16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char((v >> 8) & 0xFF);
    b[1] = char(v & 0xFF);
    return b;
}

// The cast to quint32 keeps the bit pattern of negative values: -1000000 is 0xFFF0BDC0 and gives
// FF F0 BD C0.
QByteArray be32(qint32 v)
{
    return be16((quint32(v) >> 16) & 0xFFFF) + be16(quint32(v) & 0xFFFF);
}

// One chunk of a pseudo-terminal script.
QByteArray chunk(const QByteArray &bytes)
{
    // The length field has 16 bits, so bytes must not exceed 65535; beyond that lineScriptChunks()
    // would split at the wrong place.
    return be16(int(bytes.size())) + bytes;
}

QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Four measurement streams. Their order counts: importVekSeeds() takes the first, and the other
// users put the index into the seed's name and, in streamSeeds(), choose the prefix by it.
QList<QByteArray> streams()
{
    QList<QByteArray> out;
    out << MeasurementStreamBuilder().start(local(2024, 3, 1, 10, 0, 0)).ramp(40, 100, 7).end(local(2024, 3, 1, 10, 5, 0)).data();
    out << MeasurementStreamBuilder()
               .start(local(2024, 3, 1, 10, 0, 0), 2, 1)
               .samples({1384, 31384, 0, 32767})
               .shortGap(5)
               .samples({2000, 2001})
               .longGap(100000)
               .sample(3000)
               .otherBlock(7, 4)
               .sample(4000)
               .end(local(2024, 3, 1, 12, 0, 0))
               .data();
    // A second start without an end before it, on the day central European summer time ended in
    // 2024: there 2:30 occurs twice, so the local time alone does not tell which one is meant.
    out << MeasurementStreamBuilder()
               .start(local(2024, 10, 27, 1, 59, 0), 250, 0)
               .ramp(20, 5000, -3)
               .start(local(2024, 10, 27, 2, 30, 0), 1, 2)
               .ramp(10, 100)
               .data();
    // 30 February, 25:61 is passed as plain fields, because a QDateTime could not carry it. The
    // end block has a valid date.
    out << MeasurementStreamBuilder()
               .block(MeasurementStreamBuilder::protokollBlock(PROTOKOLLBLOCK::Start, 2024, 2, 30, 25, 61, 0))
               .ramp(8, 10)
               .block(MeasurementStreamBuilder::protokollBlock(PROTOKOLLBLOCK::End, 2024, 3, 1, 0, 0, 0, 1, 3))
               .data();
    return out;
}

void importVekSeeds()
{
    seed(QStringLiteral("fuzz_importvek"), QStringLiteral("default.vek"), GsmReadDataBuilder().bytes());
    seed(QStringLiteral("fuzz_importvek"), QStringLiteral("named.vek"),
         GsmReadDataBuilder()
             .channelCount(4)
             .firmware(3, 12)
             .deviceDateTime(2024, 3, 1, 10, 0, 0)
             .place(4711, QStringLiteral("Pumpwerk Nord"))
             .channel(2, QStringLiteral("Druck ../vorne"))
             .unitCode(0x03)
             .unitText(QStringLiteral("bar"))
             .calibration(-1000000, 16000000)
             .targetLimits(30000, 2000)
             .alarmLimits(31000, 1500)
             .rate(10, 1)
             .bytes());
    seed(QStringLiteral("fuzz_importvek"), QStringLiteral("kelvin-with-stream.vek"),
         GsmReadDataBuilder().unitCode(0x20).calibration(273150, 373150).bytes() + streams().constFirst());
}

void streamSeeds()
{
    const QList<QByteArray> all = streams();
    for (int i = 0; i < all.size(); ++i) {
        seed(QStringLiteral("fuzz_binparser"), QStringLiteral("stream-%1.bin").arg(i), all.at(i));
        // Calibration 0 .. 1000000 (mbar), then falling, then flat; no repeat, 5 KiB and 15 KiB.
        const QByteArray prefixes[] = {be32(0) + be32(1000000) + QByteArray(1, '\0') + QByteArray(1, '\0'),
                                       be32(16000000) + be32(-1000000) + QByteArray(1, '\3') + QByteArray(1, '\x51'),
                                       be32(5000) + be32(5000) + QByteArray(1, '\x20') + QByteArray(1, '\xF0')};
        // Each prefix puts 4 + 4 + 1 + 1 = 10 bytes in front of the stream. The three are used in
        // turn, so stream 3 gets the first one again.
        seed(QStringLiteral("fuzz_measurementstream"), QStringLiteral("stream-%1").arg(i),
             prefixes[i % 3] + all.at(i));
    }
}

void cacheSeeds()
{
    // Cache files as the cache writes them for decoded measurements.
    QTemporaryDir dir;
    if (!dir.isValid() || !GsmReadDataBuilder().writeDeviceParams(dir.path())) {
        g_ok = false;
        return;
    }
    QList<QByteArray> all = streams();
    // Long enough for its times to be stored as runs.
    all << MeasurementStreamBuilder()
               .start(local(2024, 3, 1, 10, 0, 0), 10, 1)
               .ramp(2500, 2000, 3)
               .shortGap(4)
               .ramp(2500, 9000, -1)
               .end(local(2024, 3, 2, 10, 0, 0))
               .data();
    for (int i = 0; i < all.size(); ++i) {
        const QString bin = dir.filePath(QStringLiteral("m%1.bin").arg(i));
        if (!GsmReadDataBuilder::writeFile(bin, all.at(i))) {
            g_ok = false;
            return;
        }
        const BinDataLoader::Result result = BinDataLoader::loadBin(bin, {});
        // A stream the loader refuses has nothing to cache; it is left out without counting as a
        // failure, so numbers may be missing in the seed names.
        if (!result.ok)
            continue;
        // The size is that of the file just written, while the next argument is a fixed number
        // plus the index, so that it is the same on every run.
        BinLoadCache().savePersistentBinCache(bin, all.at(i).size(), 1700000000123 + i, result);
        QFile file(persistentBinCachePath(bin));
        // The result of the save is not looked at; a cache file that was not written shows up
        // here, as it cannot be opened.
        if (!file.open(QIODevice::ReadOnly)) {
            g_ok = false;
            return;
        }
        seed(QStringLiteral("fuzz_binloadcache"), QStringLiteral("stream-%1.mrvc").arg(i), file.readAll());
    }
}

void projectSeeds()
{
    QJsonObject def{{QStringLiteral("name"), QStringLiteral("Default")},
                    {QStringLiteral("path"), QStringLiteral("/home/user/Merovan")},
                    {QStringLiteral("comment"), QStringLiteral("4711_Muster-Messort")}};
    QJsonObject other{{QStringLiteral("name"), QStringLiteral("Kläranlage")},
                      {QStringLiteral("path"), QStringLiteral("/data/Projects/Klaeranlage/")},
                      {QStringLiteral("comment"), QString()}};
    seed(QStringLiteral("fuzz_projectlist"), QStringLiteral("default.json"),
         QJsonDocument(QJsonArray{def}).toJson(QJsonDocument::Indented));
    // The third entry has a number as its name and neither path nor comment, so valid JSON with a
    // wrong type is covered too.
    seed(QStringLiteral("fuzz_projectlist"), QStringLiteral("three.json"),
         QJsonDocument(QJsonArray{def, other, QJsonObject{{QStringLiteral("name"), 5}}}).toJson(QJsonDocument::Compact));
    // Cut off inside the object, so the text is not valid JSON at all.
    seed(QStringLiteral("fuzz_projectlist"), QStringLiteral("broken.json"), QByteArrayLiteral("[{\"name\": \"Default\", "));

    // The tree is built from the inside out: a node is copied into its parent's children, so later
    // changes to file or channel would not reach it.
    ScanNode file;
    file.name = QStringLiteral("Data - 01-03-2024 10:00:00");
    file.isFile = true;
    file.binPath = QStringLiteral("/data/P/Dev (1)/Channel 1 (A)/Data - 01-03-2024_10-00-00.bin");
    file.realPath = file.binPath;
    // QColor reads eight digits as alpha, red, green, blue: 80 is the alpha value, about half
    // transparent.
    file.color = QColor(QStringLiteral("#80ff8000"));
    ScanNode channel;
    channel.name = QStringLiteral("Channel 1 (A)");
    channel.path = QStringLiteral("/data/p/dev (1)/channel 1 (a)");
    channel.realPath = QStringLiteral("/data/P/Dev (1)/Channel 1 (A)");
    channel.isChannel = true;
    channel.children = {file};
    ScanNode device;
    device.name = QStringLiteral("Dev (1)");
    device.path = QStringLiteral("/data/p/dev (1)");
    device.realPath = device.path;
    device.children = {channel, channel};
    QJsonObject cache;
    cache.insert(QStringLiteral("/data/p"), scanNodesToJson({device}));
    // This key sorts last in a QJsonObject, so the compact text ends in []}. The seed
    // element-followed-by-more.json depends on it.
    cache.insert(QStringLiteral("/home/user/merovan"), QJsonArray());
    seed(QStringLiteral("fuzz_treecache"), QStringLiteral("cache.json"), QJsonDocument(cache).toJson(QJsonDocument::Compact));
    const QByteArray compactCache = QJsonDocument(cache).toJson(QJsonDocument::Compact);
    seed(QStringLiteral("fuzz_treecacheload"), QStringLiteral("cache.json"), compactCache);
    // chopped(1) takes off the closing brace, and a member without a value is added before the
    // object is closed again.
    seed(QStringLiteral("fuzz_treecacheload"), QStringLiteral("member-without-value.json"),
         compactCache.chopped(1) + ",\"/gone\":}");
    seed(QStringLiteral("fuzz_treecacheload"), QStringLiteral("value-followed-by-more.json"),
         compactCache.chopped(1) + ",\"/gone\":[]x}");
    // chopped(2) takes off ]} and so reopens the empty array of the last key; two objects without
    // a comma between them go in.
    seed(QStringLiteral("fuzz_treecacheload"), QStringLiteral("element-followed-by-more.json"),
         compactCache.chopped(2) + "{\"n\":\"x\"}{\"n\":\"y\"}]}");

    QJsonObject colors{{QStringLiteral("/data/p/dev (1)/channel 1 (a)"), QStringLiteral("#ff8000")},
                       {QStringLiteral("/data/p/other"), QStringLiteral("red")},
                       {QStringLiteral("/data/p/bad"), QStringLiteral("#12")}};
    seed(QStringLiteral("fuzz_colormap"), QStringLiteral("colors.json"), QJsonDocument(colors).toJson(QJsonDocument::Indented));
}

void scanSeeds()
{
    seed(QStringLiteral("fuzz_projectscan"), QStringLiteral("layout"),
         QByteArrayLiteral("dDev (4711)/Channel 1 (Druck)\n"
                           "fDev (4711)/Channel 1 (Druck)/Data - 01-03-2024_10-00-00.bin\n"
                           "vDev (4711)/Channel 1 (Druck)/DeviceParams.vek=Druck vorne\n"
                           "vDev (4711)/Channel 1 (Druck)/DeviceParams_2.vek=Druck hinten\n"
                           "fDev (4711)/Channel 2 (x)/Data - 31-12-2023_23-59-59.BIN\n"
                           "fDev (4711)/channel 2 (X)/notes.txt\n"
                           "lDev (4711)/loop>..\n"
                           "lDev (4711)/Channel 1 (Druck)/elsewhere.bin>/etc/hostname\n"
                           "dOther/.hidden/Channel 3\n"));
    QByteArray deep = "d";
    for (int i = 0; i < 70; ++i)
        deep += "n" + QByteArray::number(i) + "/";
    // mid(1) drops the leading d, so the second line names x.bin inside the innermost of the 70
    // nested folders n0 to n69.
    seed(QStringLiteral("fuzz_projectscan"), QStringLiteral("deep"), deep + "\nf" + deep.mid(1) + "x.bin\n");
}

void markerSeeds()
{
    QJsonObject marker{{QStringLiteral("operation"), QStringLiteral("Delete all measurements")},
                       {QStringLiteral("started"), QStringLiteral("2024-03-01T10:00:00.000")},
                       {QStringLiteral("copiedBytes"), 1234},
                       {QStringLiteral("details"), QStringLiteral("Project P")},
                       {QStringLiteral("processedItems"), 3},
                       {QStringLiteral("totalItems"), 10},
                       {QStringLiteral("temporaryFiles"), QJsonArray{QStringLiteral("/tmp/a.part")}}};
    // One byte precedes the marker text: 2 here, 0 in the read-only seed and 1 in the INI seed.
    // The text itself starts at the second byte.
    seed(QStringLiteral("fuzz_operationmarker"), QStringLiteral("marker.json"),
         QByteArray(1, '\2') + QJsonDocument(marker).toJson(QJsonDocument::Indented));
    seed(QStringLiteral("fuzz_operationmarker"), QStringLiteral("marker-read-only.json"),
         QByteArray(1, '\0') + QJsonDocument(marker).toJson(QJsonDocument::Compact));
    // In the INI form of QSettings a comma splits an unquoted value into a list: the quoted
    // details stays one text, temporaryFiles becomes two paths.
    seed(QStringLiteral("fuzz_operationmarker"), QStringLiteral("marker.ini"),
         QByteArray(1, '\1')
             + QByteArrayLiteral("[General]\noperation=Import\nstarted=2024-03-01T10:00:00\ndetails=\"a, b\"\n"
                                 "processedItems=3\ntotalItems=10\ntemporaryFiles=/tmp/a.part, /tmp/b.part\n"));
}

void serialSeeds()
{
    using namespace VekCommand;
    const QByteArray ack = buildShortFrameWithCrcBE(0x00, CmdAck);
    const QByteArray ackFromDevice = buildShortFrameWithCrcBE(0x01, CmdAck);

    // The frame cutter: frames whole, split, behind noise.
    const QByteArray payloadFrame = buildFrameWithPayload(0x01, CmdReadGlobalStatus, QByteArray(86, '\x11'));
    seed(QStringLiteral("fuzz_readframe"), QStringLiteral("two-frames"), chunk(ack + payloadFrame));
    // Noise and the first 7 bytes, then 50 bytes, then the rest from byte 57 on: together one
    // whole frame over three chunks. The size 3 is needed because the noise starts with a zero
    // byte.
    seed(QStringLiteral("fuzz_readframe"), QStringLiteral("split"),
         chunk(QByteArray("\x00\x05\xF0", 3) + payloadFrame.left(7)) + chunk(payloadFrame.mid(7, 50))
             + chunk(payloadFrame.mid(57)) + chunk(ack));
    seed(QStringLiteral("fuzz_readframe"), QStringLiteral("max-length"),
         chunk(buildFrameWithPayload(0x02, CmdReadMeasurementData, QByteArray(VekFrame::MaxPayload, '\x7F'))));

    // Exchanges: byte 0 the exchange, byte 1 the channel, byte 2 the extra, then the device's chunks.
    auto head = [](int exchange, quint8 channel, quint8 extra) {
        QByteArray b;
        b.append(char(exchange)).append(char(channel)).append(char(extra));
        return b;
    };
    const quint8 ch = 0x01;
    const quint16 reads[] = {CmdReadGlobalStatus, CmdReadGlobalParameters, CmdReadChannelParameters};
    // readIndex[i] goes with reads[i] and becomes the third byte of the seed, so both lists have
    // to stay in step.
    const int readIndex[] = {0, 1, 5};
    for (int i = 0; i < 3; ++i) {
        const QByteArray request = buildShortFrameWithCrcBE(ch, reads[i]);
        const QByteArray answer = buildFrameWithPayload(ch, reads[i], QByteArray(SimulatedVekDevice::recordSize(reads[i]), '\x22'));
        seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("read-%1").arg(reads[i], 4, 16, QLatin1Char('0')),
             head(0, ch, quint8(readIndex[i])) + chunk(request + answer) + chunk(ack));
    }
    const QByteArray start = buildShortFrameWithCrcBE(ch, quint16(VekCmd::CmdStartNewMeasurement));
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("short-command"), head(1, ch, 0) + chunk(start + ackFromDevice));
    // The script returns only the command itself, three times, and holds no acknowledgement, so
    // the exchange cannot end with one.
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("short-command-echo-only"),
         head(1, ch, 0) + chunk(start) + chunk(start) + chunk(start));
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("data-command"), head(2, ch, 108) + chunk(ackFromDevice));
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("reference"), head(3, ch, 9) + chunk(ackFromDevice));
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("clock"), head(4, ch, 0) + chunk(ackFromDevice));
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("delayed-start"), head(5, ch, 1) + chunk(ackFromDevice));

    QByteArray download = head(6, ch, 0);
    for (int n = 1; n <= 3; ++n)
        download += chunk(buildBlockFrame(ch, CmdReadMeasurementData, quint16(n), 3, QByteArray(100, char(n))));
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("download"), download);
    QByteArray faulty = head(6, ch, 0);
    QByteArray corrupt = buildBlockFrame(ch, CmdReadMeasurementData, 1, 2, QByteArray(60, '\x33'));
    // Flips one bit after the frame has been built, so its CRC no longer fits.
    corrupt[20] = char(corrupt[20] ^ 0x40);
    faulty += chunk(corrupt);
    // With the damaged one the blocks arrive as 1, 2, 1, 1, 2, so one block comes ahead of its
    // turn and another comes twice.
    faulty += chunk(buildBlockFrame(ch, CmdReadMeasurementData, 2, 2, QByteArray(60, '\x34')));
    faulty += chunk(buildBlockFrame(ch, CmdReadMeasurementData, 1, 2, QByteArray(60, '\x33')));
    faulty += chunk(buildBlockFrame(ch, CmdReadMeasurementData, 1, 2, QByteArray(60, '\x33')));
    faulty += chunk(buildBlockFrame(ch, CmdReadMeasurementData, 2, 2, QByteArray(60, '\x34')));
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("download-repeats"), faulty);
    // The same with every CRC set by the peer, so mutated blocks still pass the check.
    faulty[0] = char(6 | 0x80);
    // The flipped bit is still in the first block, but with a fitting CRC that block now passes
    // the check.
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("download-repeats-crc-set"), faulty);
    // 6 | 0x80 is 0x86: the low bits still choose exchange 6, and the top bit asks for the CRC
    // repair. The plain seed was written above, before this change.
    download[0] = char(6 | 0x80);
    seed(QStringLiteral("fuzz_vek2transport"), QStringLiteral("download-crc-set"), download);
}

void zulSeeds()
{
    using Block = ZulFileBuilder::Block;
    const QString target = QStringLiteral("fuzz_zulreader");
    // The common base of the seeds below; each one extends a copy, so blocks do not pile up from
    // seed to seed. The unit is split into two literals because C is a hex digit and would
    // otherwise be read as part of the escape before it.
    const ZulFileBuilder device = ZulFileBuilder()
                                      .place(4711, "hall 2")
                                      .channel(3, "Temperature")
                                      .unit(3, "\xB0" "C")
                                      .calibration(0, 30000);
    // With no samples there is nothing to convert: if the reader accepts the file, the target
    // expects convertToNativeFormat() to refuse it.
    seed(target, QStringLiteral("no-blocks.zul"), ZulFileBuilder(device).bytes());
    seed(target, QStringLiteral("one-block.zul"),
         ZulFileBuilder(device)
             .block(Block().reference(2024, 3, 5, 14, 7, 9).sample(0, 21.5).sample(8, 22.5).sample(40, 23.5))
             .bytes());
    // Gaps, unsorted and equal offsets, clamped and non-finite values, the other interval units.
    seed(target, QStringLiteral("blocks.zul"),
         ZulFileBuilder(device)
             .block(Block().reference(2012, 2, 3, 10, 0, 0).interval(100, 0).sample(5, 1.0).sample(0, 2.0).sample(0, 3.0))
             .block(Block())
             .block(Block().reference(2012, 2, 1, 23, 59, 0).interval(2, 2).sample(131072 * 480, 40.0).sample(12, -1.0))
             .block(Block().reference(2024, 3, 31, 2, 30, 0).interval(1, 3).sample(0, std::numeric_limits<double>::quiet_NaN()))
             .bytes());
    // There is no 31 February. If the reader accepts the block, the target expects the conversion
    // to fail, because the date does not decode to a valid one.
    seed(target, QStringLiteral("invalid-date.zul"),
         ZulFileBuilder(device).block(Block().reference(2012, 2, 31, 10, 0, 0).sample(0, 1.0)).bytes());
    // The cut falls at 1591 + 2 * 110 + 70 = 1881 bytes: what comes before the blocks, two whole
    // blocks and 70 bytes of the third. The numbers fit these blocks only; with another ramp
    // length the cut would fall elsewhere.
    seed(target, QStringLiteral("cut-in-third-block.zul"),
         ZulFileBuilder(device).block(Block().ramp(3, 8, 1, 1)).block(Block().ramp(3, 8, 1, 1)).block(Block().ramp(3, 8, 1, 1)).truncated(1591 + 2 * 110 + 70));
    seed(target, QStringLiteral("other-marker.zul"), ZulFileBuilder(device).marker("_PYX2k4Data_X").bytes());
    seed(target, QStringLiteral("old-format.zul"), ZulFileBuilder(device).formatFlag(0).bytes());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Has to come before the first group of seeds, since seed() builds its folders from it.
    g_root = QString::fromLocal8Bit(argv[1]);
    importVekSeeds();
    streamSeeds();
    cacheSeeds();
    projectSeeds();
    markerSeeds();
    scanSeeds();
    serialSeeds();
    zulSeeds();
    // seed() goes in as the writer, so a failure in these files reaches g_ok as well, before it is
    // read for the exit code.
    bleSeeds(seed);
    return g_ok ? 0 : 1;
}
