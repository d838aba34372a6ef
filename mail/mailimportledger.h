#pragma once

#include <QList>
#include <QString>

// What became of each staged mail file, kept as "import-ledger.json" in the staging folder
// beside the sync's own ledger (which the sync writes from its worker thread; this one is
// written on the GUI thread only). A file recorded here reached a project, or was kept out
// of it by the user's No, and is never filed again by the start-up step.
class MailImportLedger
{
public:
    enum Outcome { Imported, Updated, Kept };
    struct Entry {
        QString file;       // the staged file's name
        Outcome outcome = Imported;
        QString projectKey; // the folder key of the project it was filed into
    };

    static QString fileName() { return QStringLiteral("import-ledger.json"); }
    static constexpr qint64 maxFileSize = qint64(64) << 20;

    explicit MailImportLedger(const QString &stagingFolder);

    // A missing or unreadable file gives an empty ledger.
    void load();
    // Writes it atomically; false with *error when it cannot be written.
    bool save(QString *error) const;

    bool contains(const QString &file) const;
    // Adds or replaces the entry of entry.file.
    void record(const Entry &entry);
    QList<Entry> entries() const { return m_entries; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QList<Entry> m_entries;
};
