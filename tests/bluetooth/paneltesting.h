#pragma once

// What the panel's connect and command tests share: a controller on a simulated device with a
// hand-set clock and short timeouts, and the device's command writes by name.

#include "blepaneltiming.h"
#include "blesessiontesting.h"
#include "bluetoothqmlcontroller.h"

#include <QStringList>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace PanelTesting {

// Long enough for an answer under a sanitiser, short enough for a timeout to pass quickly.
inline BlePanelTiming panelTiming()
{
    BlePanelTiming t;
    t.nameMs = t.startupWakeupMs = t.authMs = t.serialMs = t.initialRcMs = 700;
    t.idleWakeupMs = t.buttonDrainMs = t.buttonRefreshMs = t.editDrainMs = 700;
    t.editFirstRefreshMs = t.editRefreshMs = t.pollMs = t.refreshMs = 700;
    return t;
}

// The name of one frame written to the command characteristic.
inline QString frameName(const QByteArray &frame)
{
    quint16 command = 0;
    QByteArray payload;
    if (!BleProtocol::parsePacket(frame, &command, &payload))
        return QStringLiteral("?");
    switch (command) {
    case BleProtocol::CmdStopTransmission:
        return QStringLiteral("STOP");
    case BleProtocol::CmdDeviceName:
        return QStringLiteral("NAME");
    case BleProtocol::CmdDeviceAuth:
        return QStringLiteral("AUTH");
    case BleProtocol::CmdDeviceSerial:
        return QStringLiteral("SERIAL");
    case BleProtocol::CmdRemoteControl:
        if (payload.isEmpty())
            return QStringLiteral("RC");
        return payload.size() == 1 ? QStringLiteral("BUTTON") : QStringLiteral("UNIVERSAL");
    default:
        return QString::number(command, 16);
    }
}

struct Panel
{
    Panel()
    {
        clock.setNowMs(1'000'000);
        backend = std::make_shared<BleSessionTesting::CountingBackend>(clock);
        backend->setTiming(BleSessionTesting::sessionTiming());
        sim = backend->addDevice(BleSessionTesting::kAddress, QStringLiteral("Vek One"));
        sim->setPaired(true);
        controller = std::make_unique<BluetoothQmlController>(nullptr);
        controller->setBackend(backend);
        controller->setPanelTiming(panelTiming());
    }

    ~Panel()
    {
        controller.reset();
        // The tasks hold the backend, and the backend the clock.
        QThreadPool::globalInstance()->waitForDone();
    }

    void connect(const QString &name = QStringLiteral("Vek One"))
    {
        controller->connectDevice(BleSessionTesting::addressText(), BleAddressType::Public, QString(), name);
    }

    // The command frames written since the last call.
    QStringList takeCommands()
    {
        QStringList names;
        const auto writes = sim->writeLog();
        for (qsizetype i = seen; i < writes.size(); ++i) {
            if (writes[i].kind == 1)
                names.append(frameName(writes[i].bytes));
        }
        seen = writes.size();
        return names;
    }

    QList<SimulatedVekBleDevice::WriteRecord> takeWrites()
    {
        const auto writes = sim->writeLog();
        const auto fresh = writes.mid(seen);
        seen = writes.size();
        return fresh;
    }

    ManualBleClock clock;
    std::shared_ptr<BleSessionTesting::CountingBackend> backend;
    std::shared_ptr<SimulatedVekBleDevice> sim;
    std::unique_ptr<BluetoothQmlController> controller;
    qsizetype seen = 0;
};

} // namespace PanelTesting
