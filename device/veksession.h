#pragma once

#include "vek2transport.h"
#include "vekrecordblock.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct GSM_READ_DATA;

// One connection to a device for one workflow run: the port comes from the port choice,
// the transport is opened at the workflows' rate, and the connection closes when the
// session ends, after what was written last has left the line. Offers the steps the
// workflows repeat: record reads with the step check.
class VekSession
{
public:
    static constexpr int Baud = 115200;

    enum class OpenStatus {
        Opened,
        NoPort, // the port choice gave none (no port, or the user cancelled); nothing to show
        Failed, // error() holds "Cannot open port %1"
    };
    // Fills port and returns true, or returns false when there is none to use.
    using PortChoice = std::function<bool(QString &port)>;
    // Called before each block is read, with its index in the list.
    using BlockHook = std::function<void(int index, const VekRecordBlock &block)>;

    explicit VekSession(const Vek2Transport::Timing &timing = Vek2Transport::Timing(),
                        std::unique_ptr<VekLineControl> lineControl = nullptr);
    ~VekSession();
    VekSession(const VekSession &) = delete;
    VekSession &operator=(const VekSession &) = delete;

    OpenStatus open(const PortChoice &choosePort);
    bool open(const QString &port);
    void close();
    bool isOpen() const;

    // "Cannot open port %1": also for a port the workflow could not get to.
    static QString openFailureText(const QString &port);

    const QString &portName() const { return m_port; }
    const QString &error() const { return m_error; }
    Vek2Transport &transport() { return *m_transport; }

    // One read request at address; on failure the step check's text goes to error.
    bool readStep(quint8 address, quint16 command, const QString &stepName, QByteArray &payload, QString &error);
    // Fills one block of record from its read request; the answer is cut to the block's size,
    // a shorter one fills only its own length.
    bool readBlock(quint8 address, const VekRecordBlock &block, GSM_READ_DATA &record, QString &error);
    // Reads the blocks in order and stops at the first failure; the blocks read before it stay.
    bool readBlocks(quint8 address, const QList<VekRecordBlock> &blocks, GSM_READ_DATA &record, QString &error,
                    const BlockHook &beforeBlock = {});

private:
    std::unique_ptr<Vek2Transport> m_transport;
    QString m_port;
    QString m_error;
};
