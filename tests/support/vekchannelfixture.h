#pragma once

#include "receiveparameters.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "vekdevicerecords.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "vektesttiming.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// A project and a simulated device whose parameters were received into it, as the workflows
// for one checked channel find them. Header only: it needs the operations library.
class VekChannelFixture
{
protected:
    // A fresh project folder "Site" in a temporary folder.
    bool makeProject()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        m_project = m_dir->filePath(QStringLiteral("Site"));
        return QDir().mkpath(m_project);
    }

    void dropDevice()
    {
        m_link.reset();
        m_device.reset();
        m_dir.reset();
    }

    // Starts the device with scenario and receives its parameters: the channel folders the
    // user checks come from an earlier reception. The line's record starts empty after it.
    bool startWith(const VekDeviceScenario &scenario)
    {
        m_device = std::make_unique<SimulatedVekDevice>();
        if (!m_device->start())
            return false;
        scenario.applyTo(*m_device);
        m_link = std::make_unique<SimulatedVekLink>(*m_device);
        const ReceiveParamsResult read =
            receiveParametersWorker(m_device->portPath(), m_project, noProgress(), vekTestTiming(*m_device, 150));
        if (!read.ok)
            return false;
        m_deviceFolder = vekDeviceFolderPath(m_project, read.placeNumber, read.placeName);
        m_link->clear();
        m_device->clearReceived();
        return true;
    }

    // The folder of the channel with code; empty unless there is exactly one.
    QString channelFolder(int code) const
    {
        const QStringList found =
            QDir(m_deviceFolder).entryList({QStringLiteral("Channel %1 (*").arg(code)}, QDir::Dirs);
        return found.size() == 1 ? QDir(m_deviceFolder).filePath(found.first()) : QString();
    }

    // What the program sent, acknowledgements left out.
    QList<SimulatedVekLink::Frame> programFrames() const
    {
        QList<SimulatedVekLink::Frame> out;
        for (const SimulatedVekLink::Frame &f : m_link->frames())
            if (!f.fromDevice && f.command != VekCommand::CmdAck)
                out << f;
        return out;
    }

    // The program's frames as "channel:command" in hex.
    QStringList sentFrames() const
    {
        QStringList out;
        for (const SimulatedVekLink::Frame &f : programFrames())
            out << QStringLiteral("%1:%2").arg(f.channel, 2, 16, QLatin1Char('0')).arg(f.command, 4, 16, QLatin1Char('0'));
        return out;
    }

    std::unique_ptr<SimulatedVekDevice> m_device;
    std::unique_ptr<SimulatedVekLink> m_link;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_project;
    QString m_deviceFolder;
};
