/*
 * Works without a kernel line. writeData() cuts the transport's output into frames and, under
 * EachFrame, queues the answers in m_incoming before the write returns; readData() empties that
 * queue. clock() delivers the chunks of an EachClockReading script and moves time. The caller owns
 * the transport, and this object has to outlive it, because the transport's clock calls back here.
 */
#include "scriptedline.h"

#include "vek2transport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr qint64 kJumpMs = 1000000;
}

ScriptedLine::ScriptedLine()
{
    // Unbuffered, so that delivered but unread bytes lie in m_incoming alone, where idle() looks
    // for them.
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

std::unique_ptr<Vek2Transport> ScriptedLine::openTransport(int frameMs)
{
    auto transport = std::make_unique<Vek2Transport>(lineTiming(frameMs, [this] { return clock(); }));
    m_transport = transport.get();
    m_now = 0;
    if (!transport->openDevice(this)) {
        std::fprintf(stderr, "cannot open the transport on the scripted line\n");
        std::abort();
    }
    return transport;
}

void ScriptedLine::load(const QByteArray &script, Trigger trigger, bool fixCrc)
{
    m_trigger = trigger;
    m_fixCrc = fixCrc;
    m_frames.clear();
    m_fromTransport.clear();
    m_incoming.clear();
    m_bytesSent = 0;
    m_chunks = lineScriptChunks(script, trigger);
}

void ScriptedLine::finish()
{
    m_transport = nullptr;
    m_chunks.clear();
    m_incoming.clear();
    m_fromTransport.clear();
}

bool ScriptedLine::waitForReadyRead(int)
{
    // Nothing arrives while the transport waits: chunks come with clock readings and frames.
    return !m_incoming.isEmpty();
}

bool ScriptedLine::waitForBytesWritten(int)
{
    return true;
}

qint64 ScriptedLine::readData(char *data, qint64 maxSize)
{
    // An empty queue gives 0, which on a sequential device means no data for now, not its end.
    const qint64 n = qMin<qint64>(maxSize, m_incoming.size());
    std::memcpy(data, m_incoming.constData(), size_t(n));
    m_incoming.remove(0, n);
    return n;
}

qint64 ScriptedLine::writeData(const char *data, qint64 size)
{
    // A frame may come in several writes; the cutter leaves its beginning in m_fromTransport until
    // the rest arrives.
    m_fromTransport.append(data, size);
    for (int n = cutTransportFrames(m_fromTransport, m_frames); n > 0; --n) {
        if (m_trigger == Trigger::EachFrame && !m_chunks.isEmpty())
            deliver(m_chunks.takeFirst());
    }
    return size;
}

void ScriptedLine::deliver(const QByteArray &chunk)
{
    QByteArray bytes = chunk;
    if (m_fixCrc)
        fixLeadingFrameCrcs(bytes);
    m_incoming.append(bytes);
    m_bytesSent += bytes.size();
}

bool ScriptedLine::idle() const
{
    if (m_trigger == Trigger::EachClockReading && !m_chunks.isEmpty())
        return false;
    if (!m_incoming.isEmpty())
        return false;
    return !m_transport || !lineHasWholeFrame(m_transport->receiveBuffer());
}

qint64 ScriptedLine::clock()
{
    if (m_trigger == Trigger::EachClockReading && !m_chunks.isEmpty())
        deliver(m_chunks.takeFirst());
    // Undelivered or unread bytes let time creep by 1 ms; an idle line jumps by 1000 seconds.
    m_now += idle() ? kJumpMs : 1;
    return m_now;
}
