#pragma once

#include "protokollblock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// First start or end record and point count of a stream, without its points.
struct BinSummary
{
    PROTOKOLLBLOCK block{};
    // Equal to the decoder's point count; 0xFFFFFFFF when larger than 0xFFFFFFFE.
    quint32 pointCount = 0;
    bool found = false;
};

class BinParser : public QObject
{
    Q_OBJECT
public:
    explicit BinParser(QObject *parent = nullptr);

    static BinSummary parse(const QByteArray &data);
    // All zero when the file cannot be opened or is too large to be a measurement.
    static BinSummary parseFile(const QString &path);
};
