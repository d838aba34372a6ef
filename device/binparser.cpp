/*
 * Summarises a raw measurement stream in one walk, reading the first block and the point count
 * from the walk state. The file variant passes the bytes it loads to the in-memory one.
 */
#include "binparser.h"

#include "bindataloader.h"
#include "measurementstreamwalker.h"

#include <QFile>

BinParser::BinParser(QObject *parent)
    : QObject(parent)
{
}

BinSummary BinParser::parse(const QByteArray &data)
{
    BinSummary summary;
    if (data.isEmpty() || data.size() >= kMaxMeasurementStreamBytes)
        return summary;
    MeasurementStream::WalkState st;
    MeasurementStream::CountingSink sink;
    MeasurementStream::walk(data, MeasurementStream::RawOrder(), st, sink, [](qint64, quint64) { return true; });
    if (!st.hasFirstBlock)
        return summary;
    summary.found = true;
    summary.block = st.firstBlock;
    summary.pointCount = st.pointCount > 0xFFFFFFFEull ? 0xFFFFFFFFu : quint32(st.pointCount);
    return summary;
}

BinSummary BinParser::parseFile(const QString &path)
{
    QFile file(path);
    // The size is tested before readAll(), so an oversized file is refused without being loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() >= kMaxMeasurementStreamBytes)
        return BinSummary();
    return parse(file.readAll());
}
