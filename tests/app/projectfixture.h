#pragma once

// Project folders on disk as the device workflows leave them: <project>/<id> (<place>)/
// Channel <n> (<name>)/ with DeviceParams.vek, and per measurement a .bin stream and its
// .vek header snapshot sharing the time stamp.

#include "appfolders.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace ProjectFixture {

// Writes one measurement of samples values into the channel folder; returns the .bin path.
inline QString writeMeasurement(const QString &channelFolder, const QDateTime &start, int samples,
                                const QString &place, const QString &channel)
{
    QDir().mkpath(channelFolder);
    const QString stamp = start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
    const QString base = channelFolder + QStringLiteral("/Data - ") + stamp;
    GsmReadDataBuilder header;
    header.place(1, place).channel(1, channel).deviceDateTime(start.date().year(), start.date().month(),
                                                              start.date().day(), start.time().hour(),
                                                              start.time().minute(), start.time().second());
    if (!QFile::exists(channelFolder + QStringLiteral("/DeviceParams.vek")))
        header.writeDeviceParams(channelFolder);
    header.writeVek(base + QStringLiteral(".vek"));
    MeasurementStreamBuilder stream;
    stream.start(start).ramp(samples, 1384, 37).end(start.addSecs(samples));
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream.data());
    return base + QStringLiteral(".bin");
}

// The project list in the per-user data folder: the Default project, then the given ones.
inline bool writeProjectList(const QString &defaultPath, const QList<QPair<QString, QString>> &projects)
{
    QJsonArray list;
    list.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Default")},
                            {QStringLiteral("path"), defaultPath},
                            {QStringLiteral("comment"), QStringLiteral("4711_Muster-Messort")}});
    for (const auto &project : projects)
        list.append(QJsonObject{{QStringLiteral("name"), project.first},
                                {QStringLiteral("path"), project.second},
                                {QStringLiteral("comment"), QString()}});
    AppFolders::ensureDataFolder();
    QFile file(AppFolders::dataFile(QStringLiteral("projects.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(list).toJson()) > 0;
}

} // namespace ProjectFixture
