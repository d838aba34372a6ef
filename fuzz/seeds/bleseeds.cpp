// Seeds of the Bluetooth targets: frames of every builder, screens from the screen encoder.
#include "bleseeds.h"

#include "bleprotocol.h"
#include "simrcscreenbuilder.h"
#include "simulatedvekbledevice.h"

// Writes through seed only, so the caller decides where the files go. The first argument names the
// fuzz target a seed is for; makeseeds.cpp uses it as the folder name.
void bleSeeds(const SeedWriter &seed)
{
    const QString packet = QStringLiteral("fuzz_blepacket");
    seed(packet, QStringLiteral("stop"), BleProtocol::buildStopTransmission());
    seed(packet, QStringLiteral("name"), BleProtocol::buildDeviceNamePacket(QString()));
    seed(packet, QStringLiteral("button"), BleProtocol::buildButtonPressPacket(0x10));
    seed(packet, QStringLiteral("universal"), BleProtocol::buildUniversalValuePacket(0x1234, QStringLiteral("7")));
    seed(packet, QStringLiteral("download"), BleProtocol::buildFileDownloadRequest(QStringLiteral("a.txt")));
    seed(packet, QStringLiteral("upload-first"), BleProtocol::buildFileUploadFirstPacket(QStringLiteral("f.bin"), 3));
    seed(packet, QStringLiteral("gps"), BleProtocol::buildGpsPacket(1, 2, 3.0f, 4.0f, 5));
    // Read as notifications: noise, then a screen answer in 20-byte pieces, each after its length.
    QByteArray pieces = QByteArray::fromHex("030005AA");
    const QByteArray answer = BleProtocol::buildPacket(BleProtocol::CmdRemoteControl,
                                                       SimulatedVekBleDevice::defaultScreenPayload(), 1, 1);
    // The last piece may be shorter: 45 bytes give pieces of 20, 20 and 5. A piece of at most 20
    // bytes keeps its length within the one byte written before it.
    for (qsizetype at = 0; at < answer.size(); at += 20) {
        const QByteArray piece = answer.mid(at, 20);
        pieces += char(piece.size()) + piece;
    }
    seed(packet, QStringLiteral("notifications"), pieces);

    using Rect = SimRcScreenBuilder::Rect;
    const QString screen = QStringLiteral("fuzz_rcscreen");
    // The calls add to one payload, so this single seed holds one element after another. The raw
    // text passes its size, 12, because a plain literal would end at the zero byte between Low and
    // High.
    seed(screen, QStringLiteral("all-kinds"),
         SimRcScreenBuilder()
             .text(Rect{10, 20, 100, 16}, 0xFFFFFF, 0, false, QStringLiteral("Hi"))
             .button(Rect{5, 6, 50, 20}, 0xD77D0B, 0x777777, true, 0, 0xFFFFFF, 0x10, false, QStringLiteral("OK"))
             .integer(Rect{1, 2, 3, 4}, 0x202020, true, 1234, QString())
             .floatValue(Rect{1, 2, 3, 4}, 0x202020, false, QStringLiteral("1.5"))
             .wait(QStringLiteral("Wait"))
             .dialog(Rect{0, 0, 240, 320})
             .universal(0, 258, Rect{10, 40, 80, 16}, 0x202020, 0xFFFFFF, true, QStringLiteral("12.5"))
             .raw(8, QByteArray("\1\2\3\4Low\0High", 12))
             .battery(55, true)
             .errorCode(256)
             .payload());
    // Elements given as raw bytes. The first three sizes, 10, 7 and 7, count the closing zero of
    // the text, which belongs to the content.
    seed(screen, QStringLiteral("others"),
         SimRcScreenBuilder()
             .raw(7, QByteArray("\0\1\0\0a\0b\0c\0", 10))
             .raw(10, QByteArray("\2\1\2\3\4x\0", 7))
             .raw(11, QByteArray("\x34\x12menu\0", 7))
             .raw(13, QByteArray("\1\1\1\2\3", 5))
             .withPrefix(1)
             .payload());

    // Fixed bytes, made by no builder: if the format of the list changes, this seed has to be
    // changed by hand.
    seed(QStringLiteral("fuzz_filelist"), QStringLiteral("two"),
         QByteArray::fromHex("8F526F58D20400004C4F473030312E545854000000000005000000612E62696E00"));
}
