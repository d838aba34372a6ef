#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

class SimulatedVekDevice;

// Takes over the read requests of a simulated device: answers them from the device's
// records, applies the failure switches keyed by command, channel and try, and logs every
// frame it sees or sends with its decoded fields. Other frames (acknowledgements, commands,
// downloads) go on to the device as before and are logged as received.
class SimulatedVekLink
{
public:
    enum class Fault {
        None,
        Silent,       // no answer
        EchoOnly,     // the request comes back, nothing else
        Late,         // the answer comes after lateMs
        WrongCrc,
        WrongCommand, // the answer carries another read command
        ShortPayload, // half the block
        LongPayload,  // the block and 40 more bytes
        OtherChannel, // the answer carries another channel byte
    };
    static constexpr int AnyChannel = -1;
    static constexpr int EveryTry = 0;

    struct Frame
    {
        bool fromDevice = false;
        quint8 channel = 0;
        quint16 command = 0;
        quint16 blockNumber = 0;
        quint16 blockCount = 0;
        int payloadSize = 0;
        bool crcOk = false;
        QByteArray bytes;
    };

    explicit SimulatedVekLink(SimulatedVekDevice &device);
    ~SimulatedVekLink();
    SimulatedVekLink(const SimulatedVekLink &) = delete;
    SimulatedVekLink &operator=(const SimulatedVekLink &) = delete;

    // try is 1-based; EveryTry applies to all tries of that command and channel.
    void setFault(quint16 command, int channel, int attempt, Fault fault);
    // Every read of one channel address fails this way.
    void failChannel(int channel, Fault fault);
    void setLateMs(int ms);

    QList<Frame> frames() const;
    // "<- CH 0x00 CMD 0x0102 1/1 payload 0" lines ("->" from the device), for failure messages.
    QString describe() const;
    void clear();

private:
    bool handle(const QByteArray &frame);
    Fault faultFor(quint16 command, int channel, int attempt) const;
    void log(const QByteArray &frame, bool fromDevice);
    static quint64 key(quint16 command, int channel, int attempt);

    SimulatedVekDevice &m_device;
    mutable std::mutex m_mutex;
    QHash<quint64, Fault> m_faults;
    QHash<int, Fault> m_channelFaults;
    QHash<quint32, int> m_tries;
    QList<Frame> m_frames;
    int m_lateMs = 1000;
};
