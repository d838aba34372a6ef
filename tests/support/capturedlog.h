#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the messages of a logging category while it lives (from any thread),
// passing every message on to the handler installed before it. Logs may nest (the inner one
// goes first); each records its own category.
class CapturedLog
{
public:
    struct Entry {
        QtMsgType type;
        QString message;
    };

    explicit CapturedLog(const char *category);
    ~CapturedLog();
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    QList<Entry> entries() const;
    QStringList messages() const;
    // The messages of one type only.
    QStringList messages(QtMsgType type) const;
    // Messages that start with prefix.
    QStringList matching(const QString &prefix) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QByteArray m_category;
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
    CapturedLog *m_outer = nullptr;
};
