#pragma once

// The far end of a pseudo-terminal for the serial fuzz targets. It plays a script of byte
// chunks to a real Vek2Transport that opened the slave side, and drives the transport's
// clock: time stands almost still while bytes are on their way and jumps past every
// deadline once nothing more can arrive, so time-outs cost no waiting.

#include "linescript.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class Vek2Transport;

class PtyPeer
{
public:
    using Trigger = LineTrigger;

    PtyPeer();
    ~PtyPeer();

    QString slavePath() const { return m_slavePath; }

    // A fresh transport opened on the slave side, with zero pauses and this peer's clock.
    std::unique_ptr<Vek2Transport> openTransport(int frameMs);

    // The script (see lineScriptChunks); fixCrc: see fixLeadingFrameCrcs.
    void load(const QByteArray &script, Trigger trigger, bool fixCrc = false);
    int chunksLeft() const { return int(m_chunks.size()); }
    // Frames the transport wrote since load().
    const QList<QByteArray> &framesFromTransport() const { return m_frames; }
    qint64 bytesSent() const { return m_bytesSent; }

    // Forgets the transport and everything on the line.
    void finish();

private:
    qint64 clock();
    void pump();
    void deliver(const QByteArray &chunk);
    bool idle() const;
    int slavePending() const;

    int m_master = -1;
    QString m_slavePath;
    Vek2Transport *m_transport = nullptr;
    Trigger m_trigger = Trigger::EachClockReading;
    bool m_fixCrc = false;
    QList<QByteArray> m_chunks;
    QList<QByteArray> m_frames;
    QByteArray m_fromTransport;
    qint64 m_now = 0;
    qint64 m_bytesSent = 0;
};
