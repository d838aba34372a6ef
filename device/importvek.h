#pragma once

#include "gsmreaddata.h"

#include <QObject>
#include <QString>

// Reader of the 2386-byte header at the start of a .vek or DeviceParams.vek file.
class ImportVek : public QObject
{
    Q_OBJECT
public:
    explicit ImportVek(QObject *parent = nullptr);

    // Fills out from the first 2386 bytes of the file. On failure out stays untouched,
    // a warning is logged and false is returned.
    bool LoadHeader(const QString &path, GSM_READ_DATA &out);
};
