#pragma once

// An in-process far end for the serial fuzz targets: a QIODevice the transport reads and
// writes directly, playing the same scripts as PtyPeer and driving the transport's clock the
// same way, without the round trips through a pseudo-terminal.

#include "linescript.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <memory>

class Vek2Transport;

class ScriptedLine : public QIODevice
{
public:
    using Trigger = LineTrigger;

    ScriptedLine();

    // A fresh transport on this line, with zero pauses and this line's clock.
    std::unique_ptr<Vek2Transport> openTransport(int frameMs);
    void load(const QByteArray &script, Trigger trigger, bool fixCrc = false);
    int chunksLeft() const { return int(m_chunks.size()); }
    const QList<QByteArray> &framesFromTransport() const { return m_frames; }
    qint64 bytesSent() const { return m_bytesSent; }
    void finish();

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_incoming.size() + QIODevice::bytesAvailable(); }
    bool waitForReadyRead(int msecs) override;
    bool waitForBytesWritten(int msecs) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    qint64 clock();
    void deliver(const QByteArray &chunk);
    bool idle() const;

    Vek2Transport *m_transport = nullptr;
    Trigger m_trigger = Trigger::EachClockReading;
    bool m_fixCrc = false;
    QList<QByteArray> m_chunks;
    QList<QByteArray> m_frames;
    QByteArray m_fromTransport;
    QByteArray m_incoming;
    qint64 m_now = 0;
    qint64 m_bytesSent = 0;
};
