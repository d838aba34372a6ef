/*
 * Runs read requests over one transport and gathers the answers in a record. readBlocks calls
 * readBlock for each list entry, which goes through readStep to the transport and the step check,
 * then copies the payload into the record. The transport object stays the same when the session is
 * closed and opened again.
 */
#include "veksession.h"

#include "gsmreaddata.h"
#include "vekstepcheck.h"

#include <QCoreApplication>

#include <cstring>

VekSession::VekSession(const Vek2Transport::Timing &timing, std::unique_ptr<VekLineControl> lineControl)
    : m_transport(std::make_unique<Vek2Transport>(timing, std::move(lineControl)))
{
}

VekSession::~VekSession()
{
    close();
}

VekSession::OpenStatus VekSession::open(const PortChoice &choosePort)
{
    QString port;
    // An empty function, a refusal and an empty name all end here before close(), so an earlier
    // connection and its error text stay as they were.
    if (!choosePort || !choosePort(port) || port.isEmpty())
        return OpenStatus::NoPort;
    return open(port) ? OpenStatus::Opened : OpenStatus::Failed;
}

bool VekSession::open(const QString &port)
{
    close();
    m_port = port;
    m_error.clear();
    if (m_transport->open(port, Baud))
        return true;
    // A port that opened but whose converter could not be set up is closed again.
    m_transport->close();
    m_error = openFailureText(port);
    return false;
}

QString VekSession::openFailureText(const QString &port)
{
    // Context and text together are the translation lookup key; changing either one loses an
    // existing translation.
    return QCoreApplication::translate("MainWindow", "Cannot open port %1").arg(port);
}

void VekSession::close()
{
    m_transport->close();
}

bool VekSession::isOpen() const
{
    return m_transport->isOpen();
}

bool VekSession::readStep(quint8 address, quint16 command, const QString &stepName, QByteArray &payload,
                          QString &error)
{
    return checkStepResult(m_transport->requestShort(address, command), stepName, payload, error);
}

bool VekSession::readBlock(quint8 address, const VekRecordBlock &block, GSM_READ_DATA &record, QString &error)
{
    QByteArray payload;
    if (!readStep(address, block.command, block.stepName(address), payload, error))
        return false;
    // A 10-byte answer for a 16-byte block copies 10 bytes and leaves the last 6 as they were, and
    // still counts as success.
    std::memcpy(record.data() + block.offset, payload.constData(), size_t(qMin<qsizetype>(payload.size(), block.size)));
    return true;
}

bool VekSession::readBlocks(quint8 address, const QList<VekRecordBlock> &blocks, GSM_READ_DATA &record,
                            QString &error, const BlockHook &beforeBlock)
{
    for (int i = 0; i < blocks.size(); ++i) {
        // Runs before the request, so the hook also sees the block that then fails.
        if (beforeBlock)
            beforeBlock(i, blocks.at(i));
        if (!readBlock(address, blocks.at(i), record, error))
            return false;
    }
    return true;
}
