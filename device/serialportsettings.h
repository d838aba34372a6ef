#pragma once

#include <QString>

// The stored port choice in the main settings store: vek/com holds the port in plain
// form, vek/comSelected whether the user chose it (only then is vek/com used).
struct SerialPortSettings {
    QString port;
    bool hasPort = false; // vek/com exists
    bool selected = false;

    static SerialPortSettings load();

    // The stored port in the form that opens it, when the user chose one; else empty.
    QString chosenPort() const;

    // Remembers the chosen port in plain form; an empty name forgets it.
    static void storeChoice(const QString &name);
    // vek/com alone, as the settings dialog saves it.
    static void storePort(const QString &name);
};
