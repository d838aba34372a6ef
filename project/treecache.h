#pragma once

#include "scannode.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The tree cache file, treecache.json: project folder key -> array of that project's top-level nodes.
class TreeCache
{
public:
    TreeCache() = delete;

    // treecache.json in the per-user data folder.
    static QString filePath();
    // The file's object; empty when missing, unreadable or not an object.
    static QJsonObject load(const QString &path = filePath());
    // The same, and the serialised members of a file in the writer's compact form, for
    // saveIncremental (left empty when the file has another form).
    static QJsonObject load(QHash<QString, QByteArray> *members, const QString &path = filePath());
    // The compact member "key":[...] of one project, as the writer forms it.
    static QByteArray memberBytes(const QString &key, const QJsonValue &value);
    // One member of a compact object text: its key, its bytes "key":value and where the
    // value starts in them.
    struct Member
    {
        QString key;
        QByteArray bytes;
        qsizetype valueStart = 0;
    };
    // The members of a compact object text in their order, read without parsing the
    // values; false when the text is not of the writer's compact form or repeats a key.
    static bool splitCompactMembers(const QByteArray &text, QList<Member> *members);
    // Splits a compact object text into its members; empty when the text is not of that form.
    static QHash<QString, QByteArray> splitMembers(const QByteArray &text, const QJsonObject &parsed);
    // A project's cached nodes: its value, or its member's bytes parsed where a load kept only
    // those (the value stands as null then).
    static QJsonArray nodesOf(const QJsonObject &cache, const QHash<QString, QByteArray> &members,
                              const QString &key);
    // Compact JSON through a save file; false with *error on failure.
    static bool save(const QJsonObject &cache, QString *error = nullptr, const QString &path = filePath());

    // The same bytes as save(), but each project's member is serialised only when it is
    // new or named in changedKey; members keeps the serialised members between calls.
    static bool saveIncremental(const QJsonObject &cache, const QString &changedKey,
                                QHash<QString, QByteArray> &members, QString *error = nullptr,
                                const QString &path = filePath());
    // Compact serialisation of the object, built from its members.
    static QByteArray compactBytes(const QJsonObject &cache, const QString &changedKey,
                                   QHash<QString, QByteArray> &members);
};

QJsonObject scanNodeToJson(const ScanNode &node);
ScanNode scanNodeFromJson(const QJsonObject &object);
QJsonArray scanNodesToJson(const QList<ScanNode> &nodes);
// Nodes in the array and all their "k" arrays, at any depth.
int countCachedNodes(const QJsonArray &nodes);
