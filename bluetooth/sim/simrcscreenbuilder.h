#pragma once

// Writes remote-control screens as the device sends them, object by object, so that the
// simulated device can answer a screen request and tests can build payloads field by field.

#include <QByteArray>
#include <QString>

class SimRcScreenBuilder
{
public:
    struct Rect
    {
        quint16 x = 0;
        quint16 y = 0;
        quint16 w = 0;
        quint16 h = 0;
    };

    SimRcScreenBuilder &text(Rect rect, quint32 foreground, quint32 background, bool editable,
                             const QString &text);
    SimRcScreenBuilder &button(Rect rect, quint32 background, quint32 pressedColor, bool enabled,
                               quint8 iconId, quint32 foreground, quint8 tag, bool pressed,
                               const QString &caption);
    SimRcScreenBuilder &integer(Rect rect, quint32 foreground, bool editable, quint32 value,
                                const QString &text);
    SimRcScreenBuilder &floatValue(Rect rect, quint32 foreground, bool editable, const QString &text);
    SimRcScreenBuilder &wait(const QString &text);
    SimRcScreenBuilder &dialog(Rect rect);
    SimRcScreenBuilder &universal(quint8 firstByte, quint16 elementId, Rect rect, quint32 foreground,
                                  quint32 background, bool editable, const QString &text);
    // Battery state: the charge in percent and whether it is charging.
    SimRcScreenBuilder &battery(quint8 percent, bool charging);
    SimRcScreenBuilder &errorCode(quint32 code);
    // Any object: its type and body as given, with the size field before them.
    SimRcScreenBuilder &raw(quint8 type, const QByteArray &body);
    // Bytes appended as they are (a size field of 0, a cut object).
    SimRcScreenBuilder &bytes(const QByteArray &bytes);

    // The payload; with a prefix byte before the first object when one is given.
    QByteArray payload() const;
    SimRcScreenBuilder &withPrefix(quint8 prefix);

private:
    QByteArray m_objects;
    int m_prefix = -1;
};
