#pragma once

#include "veklinecontrol.h"
#include "vekframe.h"

#include <QByteArray>
#include <QIODevice>
#include <QDateTime>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct PARAMETER_GLOBAL_STAT;
struct PARAMETER_KANAL;

// One connection to a Vek device over a serial port and the IrDA converter in the
// cable. Used by one thread from creation to destruction; every call blocks it.
class Vek2Transport
{
public:
    // How an exchange or a download ended; the texts say the same for people.
    enum class Outcome {
        Ok,             // the answer or acknowledgement arrived (all blocks of a download)
        NotOpen,        // the port was not open
        InvalidRequest, // refused before anything was sent (empty or too large data block)
        WriteFailed,    // wake bytes, the request or an acknowledgement could not be written
        TimedOut,       // the last try ended waiting for a frame
        EchoOnly,       // frames came, but besides the request's echo none that answered it
        Rejected,       // frames came, none answered (CRC, other commands, blocks out of turn)
    };

    struct Result {
        bool ok = false;
        Outcome outcome = Outcome::NotOpen;
        // The echo of the request frame came back in some try.
        bool echoSeen = false;
        QString error;
        QByteArray frame;
        QByteArray payload;
        quint16 command = 0;
        quint8 channel = 0;
        quint16 length = 0;
        QString log;
    };

    struct DelayedMeasurementParams {
        QDateTime start;
        QDateTime end;
        bool useEnd = false;
        quint8 repetition = 0; // 0 none, 1 daily, 2 weekly
    };

    // Time limits and pauses in milliseconds; the defaults are the protocol's values.
    struct Timing {
        int converterSleepMs = 1;
        int converterRtsSettleMs = 10;
        int converterWriteMs = 200;
        int writeWaitMs = 1000;
        int wakeSettleMs = 30;
        int drainPauseMs = 20;

        int readFrameMs = 150;
        int readPauseMs = 120;
        int shortCommandFrameMs = 1000;
        int shortCommandPauseMs = 35;
        int dataCommandFrameMs = 1500;
        int dataCommandPauseMs = 120;
        int clockFrameMs = 120;
        int clockPauseMs = 20;
        int postAckSleepMs = 130;
        int postAckFrameMs = 80;

        int downloadFrameMs = 8000;
        int downloadPauseMs = 120;

        // Monotonic milliseconds for frame deadlines; empty: Qt's coarse clock.
        std::function<qint64()> clock;
    };

    using ProgressFn = std::function<void(int received, int total, qint64 bytes)>;

    // Frames rejected while one block is awaited before the wait counts as a time-out.
    static constexpr int MaxRejectedFramesPerBlock = 50;
    static constexpr int MaxBlockRetries = 5;

    Vek2Transport();
    // lineControl: native line operations; null uses termios.
    explicit Vek2Transport(const Timing &timing, std::unique_ptr<VekLineControl> lineControl = nullptr);
    ~Vek2Transport();
    Vek2Transport(const Vek2Transport &) = delete;
    Vek2Transport &operator=(const Vek2Transport &) = delete;

    // Link layer.
    bool open(const QString &portName, int targetBaud);
    // Exchanges over an open in-process device instead of a serial port (no converter set-up);
    // the device must outlive the transport or the next close().
    bool openDevice(QIODevice *device);
    void close();
    bool isOpen() const;
    bool irdaToimInit(int targetBaud, int firstSwitch, int secondSwitch);
    bool wakeDevice();
    bool writeAll(const QByteArray &data, QString &error);
    bool readFrame(QByteArray &frame, int timeoutMs, QString &error);

    // Exchanges.
    Result requestShort(quint8 channel, quint16 command);
    Result sendShortCommand(quint8 channel, VekCmd command);
    Result sendDataCommand(quint8 channel, quint16 command, const QByteArray &data);
    Result sendParameterGlobalCommand(const PARAMETER_GLOBAL_STAT &record);
    Result sendParameterKanalCommand(quint8 channel, const PARAMETER_KANAL &record);
    Result sendReferenceComparisonCommand(quint8 channel, quint16 raw);
    Result sendSetClockCommand(quint8 channel, const QDateTime &dateTime);
    Result sendStartMeasurementLaterCommand(quint8 channel, const DelayedMeasurementParams &params);
    Result requestMeasurementData(quint8 channel, const ProgressFn &progress = {});

    static quint8 converterControlByte(int targetBaud, int firstSwitch, int secondSwitch);

    const Timing &timing() const { return m_timing; }
    void setTiming(const Timing &timing) { m_timing = timing; }
    const QByteArray &receiveBuffer() const { return m_receiveBuffer; }
    QSerialPort &port() { return *m_port; }

private:
    struct ExchangeProfile;
    Result runExchange(const ExchangeProfile &profile);
    static Result notOpenResult();
    qint64 nowMs() const;
    void sleepMs(int ms) const;
    void discardInput();
    void drainLine();
    QIODevice &line() const { return m_device ? *m_device : *m_port; }

    std::unique_ptr<QSerialPort> m_port;
    QIODevice *m_device = nullptr;
    QByteArray m_receiveBuffer;
    Timing m_timing;
    std::unique_ptr<VekLineControl> m_line;
};

// lastError + " (after 3 retries)", or fallback when lastError is empty.
QString makeRetryError(const QString &lastError, const QString &fallback);
// "Received 12/12 frames, 11392 bytes", "Received 1 frame".
QString measurementProgressText(int received, int total, qint64 bytes);
