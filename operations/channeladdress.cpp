/*
 * Turns the channel code stored in a channel folder's DeviceParams.vek into a zero-based address.
 * On failure both functions return false, leave 0xFF in address and put a translated message in
 * error.
 */
#include "channeladdress.h"

#include "gsmreaddata.h"
#include "importvek.h"
#include "vekdevicerecords.h"

#include <QCoreApplication>
#include <QDir>

bool channelAddressForCode(quint32 code, int channelCount, quint8 &address, QString &error)
{
    address = 0xFF;
    // Negative counts are raised to 0 before the cast; -1 would otherwise become 4294967295 and
    // let nearly any code through.
    if (code < 1 || code > quint32(qMax(channelCount, 0))) {
        error = QCoreApplication::translate("MainWindow",
                                            "Cannot determine the channel address:\nchannel code %1 is not "
                                            "between 1 and %2, the number of channels of the device.")
                    .arg(code)
                    .arg(channelCount);
        return false;
    }
    // Codes start at 1 and addresses at 0: with 4 channels, codes 1 to 4 give 0 to 3.
    address = quint8(code - 1);
    return true;
}

bool channelAddressOfFolder(const QString &channelFolder, quint8 &address, QString &error)
{
    address = 0xFF;
    // Needed here because channelAddressForCode leaves error untouched when it succeeds.
    error.clear();
    if (channelFolder.isEmpty()) {
        error = QCoreApplication::translate("MainWindow", "Select exactly one channel.");
        return false;
    }
    const QString file = QDir(channelFolder).filePath(QStringLiteral("DeviceParams.vek"));
    GSM_READ_DATA header;
    header.clear();
    ImportVek reader;
    if (!reader.LoadHeader(file, header)) {
        error = QCoreApplication::translate("MainWindow", "Cannot read channel file:\n%1").arg(file);
        return false;
    }
    return channelAddressForCode(VekRecordFields::channelCode(header), VekRecordFields::channelCount(header), address,
                                 error);
}
