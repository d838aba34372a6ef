/*
 * Ties each read command to the place in GSM_READ_DATA where its answer goes. Offsets and sizes
 * come from the struct itself, and VekSession::readBlock copies the answer bytes there
 * unconverted, so changing the record's member types changes how the answers are understood.
 * VekSession::readBlocks walks a list from front to back, one request per entry.
 */
#include "vekrecordblock.h"

#include "gsmreaddata.h"
#include "vekframe.h"

#include <cstddef>

QString VekRecordBlock::stepName(quint8 address) const
{
    // toUpper() applies to the digits alone, so 0x010a shows as 0x010A with a small x.
    const QString cmd = QStringLiteral("CMD 0x") + QStringLiteral("%1").arg(command, 4, 16, QLatin1Char('0')).toUpper();
    return perChannel ? QStringLiteral("CH%1 ").arg(address) + cmd : cmd;
}

const QList<VekRecordBlock> &VekRecordBlock::globalBlocks()
{
    using namespace VekCommand;
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<VekRecordBlock> blocks {
        {int(offsetof(GSM_READ_DATA, globalStatus)), int(sizeof(STATUS_GLOBAL)), CmdReadGlobalStatus, false},
        {int(offsetof(GSM_READ_DATA, gsmStatus)), int(sizeof(STATUS_GSM)), CmdReadGsmStatus, false},
        {int(offsetof(GSM_READ_DATA, globalParameters)), int(sizeof(PARAMETER_GLOBAL_STAT)), CmdReadGlobalParameters,
         false},
        {int(offsetof(GSM_READ_DATA, configuration)), int(sizeof(KONFIG_GLOBAL)), CmdReadGlobalConfiguration, false},
    };
    return blocks;
}

const QList<VekRecordBlock> &VekRecordBlock::channelBlocks()
{
    using namespace VekCommand;
    static const QList<VekRecordBlock> blocks {
        {int(offsetof(GSM_READ_DATA, channelStatus)), int(sizeof(STATUS_KANAL)), CmdReadChannelStatus, true},
        {int(offsetof(GSM_READ_DATA, channelDetail)), int(sizeof(STATUS_KANAL_DETAIL)), CmdReadChannelStatusDetail,
         true},
        {int(offsetof(GSM_READ_DATA, channelParameters)), int(sizeof(PARAMETER_KANAL)), CmdReadChannelParameters,
         true},
        {int(offsetof(GSM_READ_DATA, calibrationBlock)), int(sizeof(KALIBRIERBLOCK)), CmdReadChannelCalibration, true},
    };
    return blocks;
}
