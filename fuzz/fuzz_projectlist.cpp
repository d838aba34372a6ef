// data/projects.json: ProjectList::read, with the repair of the Default entry and the backup
// of a broken file, and the keys the tree takes from every entry.
#include "fuzzsupport.h"

#include "projectlist.h"
#include "projectpaths.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzSupport::path(QStringLiteral("data/projects.json"));
    FuzzSupport::writeFile(path, FuzzSupport::bytes(data, size));
    const ProjectList::ReadResult read = ProjectList::read(path);
    // Backups of broken lists would pile up over the runs.
    for (const QString &name : QDir(FuzzSupport::path(QStringLiteral("data"))).entryList({QStringLiteral("projects.json.bak*")}))
        QFile::remove(FuzzSupport::path(QStringLiteral("data/") + name));
    if (read.list.isEmpty() || !read.list.at(0).isObject())
        FUZZ_FAIL();
    const QJsonObject first = read.list.at(0).toObject();
    if (first.value(QStringLiteral("name")).toString() != QLatin1String("Default")
        || first.value(QStringLiteral("path")).toString().trimmed().isEmpty())
        FUZZ_FAIL();
    for (const QJsonValue &value : read.list) {
        const QJsonObject entry = value.toObject();
        const QString key = ProjectPaths::folderKey(entry.value(QStringLiteral("path")).toString());
        (void)key;
        (void)entry.value(QStringLiteral("name")).toString();
        (void)entry.value(QStringLiteral("comment")).toString();
    }
    // The repaired list must survive its own round trip.
    if (read.status == ProjectList::ReadStatus::Ok) {
        QString error;
        if (!ProjectList::write(read.list, &error, path))
            FUZZ_FAIL();
        const ProjectList::ReadResult again = ProjectList::read(path);
        if (again.status != ProjectList::ReadStatus::Ok || again.list != read.list)
            FUZZ_FAIL();
    }
    return 0;
}
