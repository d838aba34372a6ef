#pragma once

#include "serialportenumerator.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The port that device workflows use, as the selector shows and remembers it. Plain code:
// the combo box and the list dialog live with the window; here are the entries, the
// selection rules and the stored keys.
class SerialPortChoice
{
public:
    struct Item {
        QString text;
        QString data; // the port in the form that opens it; empty for the placeholder and a missing port
    };
    struct List {
        QList<Item> items;
        int current = 0;
    };
    using EntryLabel = std::function<QString(const SerialPortEntry &)>;

    // ports: null lists the system's ports.
    explicit SerialPortChoice(std::shared_ptr<const SerialPortEnumerator> ports = nullptr);

    const SerialPortEnumerator &ports() const { return *m_ports; }

    // The selector's entries: the placeholder, one per port present in the system's order,
    // and a "(not found)" entry when the wanted port is absent. The wanted port is the
    // selector's current data, else the chosen port, else the stored one. The chosen port
    // becomes the current entry's data.
    List buildList(const QString &currentData);

    // The port to use now: the selector's current data, else the chosen port, else the
    // stored one; may name a port that is not present.
    QString portToUse(const QString &currentData) const;

    // Makes a port the chosen one; with persist, stores it (an empty name forgets it).
    void choose(const QString &name, bool persist);
    const QString &chosen() const { return m_chosen; }

    // Entries of the list dialog, one per port present; empty when there is none.
    QStringList pickEntries(const EntryLabel &label) const;

private:
    std::shared_ptr<const SerialPortEnumerator> m_ports;
    QString m_chosen;
};
