/*
 * Turns a description of a device into the raw records a simulated device answers with. block()
 * starts from a filler pattern and overwrites the bytes that carry values, big-endian for numbers
 * and NUL-filled for text. applyTo() calls it for each command and address and hands the results,
 * with the measurement streams, to the device. boilerRoom() and numbered() supply ready
 * descriptions.
 */
#include "vekdevicescenario.h"

#include "simulatedvekdevice.h"
#include "vekframe.h"

namespace {

void putBe16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

void putBe32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

// Text of the full width or longer is cut and has no closing NUL; shorter text is filled up with
// NULs.
void putText(QByteArray &b, int at, int width, const QString &text)
{
    const QByteArray latin = text.toLatin1().left(width);
    for (int i = 0; i < width; ++i)
        b[at + i] = i < latin.size() ? latin[i] : '\0';
}

QByteArray pattern(quint16 command, int address)
{
    QByteArray b(SimulatedVekDevice::recordSize(command), Qt::Uninitialized);
    // Setting the lowest bit keeps each filler byte from being zero, so a copy that lost it to
    // zero filling shows. Command and address are mixed in to make blocks differ: for i = 2 at
    // address 1, 26 ^ 41 = 51 before the command's low byte is applied.
    for (int i = 0; i < b.size(); ++i)
        b[i] = char(((i * 13) ^ command ^ (address * 41)) | 0x01);
    return b;
}

} // namespace

VekDeviceScenario VekDeviceScenario::boilerRoom()
{
    VekDeviceScenario s;
    VekChannelScenario flow;
    flow.code = 1;
    flow.name = QStringLiteral("Flow");
    flow.stream = QByteArray(300, '\x11');
    VekChannelScenario back;
    back.code = 2;
    back.name = QStringLiteral("Return");
    back.unitCode = 1;
    // The literal is split because C is a hex digit and would otherwise become part of the escape.
    back.unitText = QStringLiteral("\xB0""C");
    // Thousandths with an offset of 273150, so the range is 0 to 100 °C.
    back.rangeLow = 273150;
    back.rangeHigh = 373150;
    back.state = 2;
    back.stream = QByteArray(500, '\x22');
    s.channels = {flow, back};
    return s;
}

VekDeviceScenario VekDeviceScenario::numbered(int n)
{
    VekDeviceScenario s;
    for (int i = 1; i <= n; ++i) {
        VekChannelScenario c;
        c.code = quint32(i);
        c.name = QStringLiteral("Sensor %1").arg(i);
        s.channels << c;
    }
    return s;
}

QByteArray VekDeviceScenario::block(quint16 command, int address) const
{
    using namespace VekCommand;
    QByteArray b = pattern(command, address);
    // An address outside the list gets a default channel: code 1, no name, mbar.
    const VekChannelScenario channel = address >= 0 && address < channels.size() ? channels.at(address)
                                                                                 : VekChannelScenario();
    switch (command) {
    case CmdReadGlobalStatus:
        b[1] = char(channelCountByte < 0 ? channels.size() : channelCountByte);
        break;
    case CmdReadGlobalParameters:
        putText(b, 0, 30, placeName);
        putBe32(b, 30, placeNumber);
        break;
    case CmdReadChannelStatusDetail:
        b[0] = char(channel.state);
        break;
    case CmdReadChannelParameters:
        putBe16(b, 0, channel.upperTarget);
        putBe16(b, 2, channel.lowerTarget);
        putBe16(b, 8, channel.rate);
        b[10] = char(channel.rateUnit);
        b[11] = 1;
        putText(b, 15, 30, channel.name);
        // The name fills bytes 15 to 44 and the code 45 to 48; byte 49 keeps its filler.
        putBe32(b, 45, channel.code);
        putBe16(b, 50, channel.upperAlarm);
        putBe16(b, 52, channel.lowerAlarm);
        break;
    case CmdReadChannelCalibration:
        b[6] = char(channel.unitCode);
        putText(b, 7, 8, channel.unitText);
        putBe32(b, 19, channel.rangeLow);
        putBe32(b, 23, channel.rangeHigh);
        break;
    default:
        break;
    }
    return b;
}

void VekDeviceScenario::applyTo(SimulatedVekDevice &device) const
{
    using namespace VekCommand;
    for (quint16 command : {CmdReadGlobalStatus, CmdReadGsmStatus, CmdReadGlobalParameters, CmdReadGlobalConfiguration})
        device.setRecord(command, 0, block(command, 0));
    // The address is the list index, not the code: in boilerRoom() the channel with code 1 answers
    // at address 0.
    for (int i = 0; i < channels.size(); ++i) {
        for (quint16 command : {CmdReadChannelStatus, CmdReadChannelStatusDetail, CmdReadChannelParameters,
                                CmdReadChannelCalibration})
            device.setRecord(command, quint8(i), block(command, i));
        device.setMeasurementData(quint8(i), channels.at(i).stream);
    }
}
