#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

// A Vek device at the far end of a pseudo-terminal. It holds the master side of an
// openpty pair; the real Vek2Transport opens portPath() (the slave). A thread of its
// own reads what the program sends, swallows the converter and wake bytes, cuts
// frames by their length, optionally echoes them as the IrDA line does, and answers
// from its records, its state and its failure switches.
class SimulatedVekDevice
{
public:
    // What happens to one answer frame (reads, acknowledgements).
    enum class AnswerFault { None, Silent, CorruptCrc, WrongCommand };
    // What happens to one data block as it is sent.
    enum class BlockFault { None, Drop, CorruptCrc, BitFlip, Burst, RepeatOlder, Ahead, WrongCommand };
    using Fault = AnswerFault;
    static constexpr int AnyChannel = -1;

    SimulatedVekDevice();
    ~SimulatedVekDevice();
    SimulatedVekDevice(const SimulatedVekDevice &) = delete;
    SimulatedVekDevice &operator=(const SimulatedVekDevice &) = delete;

    bool start();
    void stop();
    QString portPath() const { return m_slavePath; }

    // Clock for Vek2Transport::Timing::clock; jumps forward with sendRaw's clockJumpMs.
    std::function<qint64()> transportClock();

    // Line behaviour.
    void setEchoFrames(bool on);
    void setEchoDelayMs(int ms);
    void setAnswerDelayMs(int ms);
    void setAnswerChannel(int channel); // -1: the request's channel
    void setNoiseBeforeAnswers(const QByteArray &noise);
    // Applied to every answer once the queued faults are used up.
    void setAnswerFault(AnswerFault fault);
    void queueAnswerFaults(const QList<AnswerFault> &faults);
    // One step of a workflow fails: the answer to the tryNo-th request (counted from 1, per
    // command and channel, since start or clearReceived()) of command on channel gets fault.
    // Wins over the queued and the general faults. For a measurement download the fault hits
    // its first block (Silent: no block at all).
    void failOn(quint16 command, int channel, int tryNo, AnswerFault fault);
    void clearFailOn();
    // Requests of command on channel received so far (AnyChannel: on all channels).
    int tries(quint16 command, int channel = AnyChannel) const;
    // Called for every received frame after the echo; true means handled.
    void setFrameHandler(std::function<bool(const QByteArray &frame)> handler);

    // Raw output; clockJumpMs moves transportClock() forward just before the bytes go out.
    void sendRaw(const QByteArray &bytes, int delayMs = 0, qint64 clockJumpMs = 0);

    // Device state.
    void setRecord(quint16 readCommand, quint8 channel, const QByteArray &payload);
    QByteArray record(quint16 readCommand, quint8 channel) const;
    static int recordSize(quint16 readCommand);
    void setMeasurementData(quint8 channel, const QByteArray &data);
    void setBlockPayloadSize(int size);
    void queueBlockFaults(const QList<BlockFault> &faults);
    // Random faults of the given kinds (bit flips and bursts of up to 16 bits outside the
    // length field are always caught by the CRC); at most maxPerBlock in a row for one block.
    void setRandomBlockFaults(quint32 seed, double probability, int maxPerBlock, const QList<BlockFault> &kinds);
    void clearRandomBlockFaults();

    // What the device received and did.
    QByteArray receivedBytes() const;
    QByteArray looseBytes() const; // bytes outside frames other than wake bytes
    int wakeByteCount() const;
    QList<QByteArray> receivedFrames() const;
    QList<quint16> receivedCommands() const;
    QList<quint16> appliedShortCommands() const;
    QByteArray clockPayload() const;
    QByteArray delayedStartPayload() const;
    int acksAfterDelayedStart() const;
    int referenceRaw() const;
    bool measuring() const;
    bool powerSave() const;
    QList<int> sentBlockNumbers() const;
    int completedDownloads() const;
    int injectedBlockFaults() const;
    void clearReceived();

private:
    struct Scheduled {
        qint64 dueMs;
        QByteArray bytes;
        qint64 clockJumpMs;
    };

    void run();
    void wake();
    void feed(const QByteArray &bytes);
    void handleFrame(const QByteArray &frame);
    void answer(const QByteArray &frame);
    void startDownload(quint8 channel);
    void sendBlock(int number);
    QByteArray blockFrame(int number) const;
    BlockFault nextBlockFault(int number);
    QByteArray corrupted(const QByteArray &frame, BlockFault kind);
    void applyShortCommand(quint16 command);
    void setClockFrom(const QByteArray &payload);
    static qint64 steadyMs();
    static quint32 recordKey(quint16 command, quint8 channel);
    std::optional<AnswerFault> keyedFault(quint16 command, quint8 channel);

    mutable std::recursive_mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<qint64> m_clockOffset {0};
    int m_master = -1;
    int m_slave = -1;
    int m_wakePipe[2] = {-1, -1};
    QString m_slavePath;

    QList<Scheduled> m_scheduled;
    QByteArray m_pendingOut;
    QByteArray m_inBuffer;

    bool m_echo = false;
    int m_echoDelayMs = 0;
    int m_answerDelayMs = 0;
    int m_answerChannel = -1;
    QByteArray m_noise;
    AnswerFault m_answerFault = AnswerFault::None;
    QList<AnswerFault> m_answerFaults;
    std::function<bool(const QByteArray &)> m_handler;
    struct KeyedFault {
        quint16 command;
        int channel;
        int tryNo;
        AnswerFault fault;
    };
    QList<KeyedFault> m_keyedFaults;
    QHash<quint32, int> m_tries;
    // The keyed fault of the request being answered.
    std::optional<AnswerFault> m_requestFault;

    QHash<quint32, QByteArray> m_records;
    QHash<quint8, QByteArray> m_measurements;
    int m_blockSize = 1024;
    QList<BlockFault> m_blockFaults;
    bool m_random = false;
    double m_randomProbability = 0;
    int m_randomMaxPerBlock = 0;
    QList<BlockFault> m_randomKinds;
    std::mt19937 m_rng;
    int m_faultsInRow = 0;
    int m_faultBlock = 0;
    int m_injected = 0;

    struct Download {
        bool active = false;
        quint8 channel = 0;
        QByteArray data;
        int count = 0;
        int acked = 0;
        int delivered = 0;
    } m_download;

    QByteArray m_received;
    QByteArray m_loose;
    int m_wakeBytes = 0;
    QList<QByteArray> m_frames;
    QList<quint16> m_shortCommands;
    QByteArray m_clock;
    QByteArray m_delayedStart;
    bool m_awaitFinalAck = false;
    int m_acksAfterDelayedStart = 0;
    int m_referenceRaw = -1;
    bool m_measuring = false;
    bool m_powerSave = false;
    bool m_alarmDeleteArmed = false;
    QList<int> m_sentBlocks;
    int m_completedDownloads = 0;
};
