#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The record of handled messages kept as "ledger.json" in the download folder: for every
// (UIDVALIDITY, UID) handled, the attachments' file names, sizes and SHA-256 hashes. A
// message's entry is written as each of its attachments is staged and marked complete after
// the last one; only a complete entry keeps the message from being fetched again.
class SyncLedger
{
public:
    struct Attachment {
        QString name;
        qint64 size = 0;
        QByteArray sha256; // hex
    };
    struct Entry {
        quint64 uidValidity = 0;
        quint64 uid = 0;
        QList<Attachment> attachments;
        // False while the message's attachments are still being staged.
        bool complete = true;
    };

    static QString fileName() { return QStringLiteral("ledger.json"); }
    // A ledger file above this size is not read.
    static constexpr qint64 maxFileSize = qint64(64) << 20;

    explicit SyncLedger(const QString &folder);

    // Reads the ledger of the folder; a missing or unreadable file gives an empty ledger.
    void load();
    // Writes it atomically; false with *error when it cannot be written.
    bool save(QString *error) const;

    // Whether the message has a complete entry.
    bool contains(quint64 uidValidity, quint64 uid) const;
    // Adds or replaces the entry of (uidValidity, uid).
    void record(const Entry &entry);
    QList<Entry> entries() const { return m_entries; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QList<Entry> m_entries;
};
