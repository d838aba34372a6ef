#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class SimulatedVekDevice;

// One channel of a simulated device.
struct VekChannelScenario
{
    quint32 code = 1;
    QString name;
    quint8 unitCode = 0;          // mbar
    QString unitText = QStringLiteral("mbar");
    quint32 rangeLow = 0;         // thousandths of the unit
    quint32 rangeHigh = 1000000;
    quint16 upperTarget = 20000, lowerTarget = 10000;
    quint16 upperAlarm = 30000, lowerAlarm = 2000;
    quint16 rate = 10;
    quint8 rateUnit = 1;          // seconds
    quint8 state = 1;             // measuring
    QByteArray stream;            // the stored measurement
};

// A whole device: the place, the channel count byte and the channels. The blocks carry a
// pattern in every byte the program does not read, so that copies can be compared whole.
struct VekDeviceScenario
{
    quint32 placeNumber = 12;
    QString placeName = QStringLiteral("Boiler room");
    int channelCountByte = -1; // -1: the number of channels
    QList<VekChannelScenario> channels;

    // "12 / Boiler room" with channels 1 "Flow" and 2 "Return".
    static VekDeviceScenario boilerRoom();
    // n channels, codes 1 .. n, names "Sensor <code>".
    static VekDeviceScenario numbered(int n);

    // The answer payload of a read command at a channel address (global blocks: any address).
    QByteArray block(quint16 command, int address) const;
    // Stores every block and stream in the device.
    void applyTo(SimulatedVekDevice &device) const;
};
