/*
 * Serialises screen objects into one byte string. Each typed method fills a local body with
 * big-endian fields in a fixed order and hands it to raw(), which puts size and type in front and
 * appends it to m_objects. The methods return the builder, so calls can be chained, and objects
 * appear in call order. payload() leaves the buffer as it is, so later calls extend the same
 * screen.
 */
#include "simrcscreenbuilder.h"

namespace {

// High byte first, whatever the host's byte order: 0x1234 is appended as 12 34. be32() builds on
// this by writing its high half first.
void be16(QByteArray &out, quint16 v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void be32(QByteArray &out, quint32 v)
{
    be16(out, quint16(v >> 16));
    be16(out, quint16(v & 0xFFFF));
}

void rect(QByteArray &out, SimRcScreenBuilder::Rect r)
{
    be16(out, r.x);
    be16(out, r.y);
    be16(out, r.w);
    be16(out, r.h);
}

void textNul(QByteArray &out, const QString &text)
{
    out.append(text.toUtf8());
    // The char overload adds one zero byte; a string literal "\0" would count as empty and add
    // nothing.
    out.append('\0');
}

} // namespace

SimRcScreenBuilder &SimRcScreenBuilder::text(Rect r, quint32 foreground, quint32 background, bool editable,
                                             const QString &text)
{
    QByteArray body;
    rect(body, r);
    be32(body, foreground);
    be32(body, background);
    body.append('\0');
    body.append(char(editable ? 1 : 0));
    be32(body, 0);
    textNul(body, text);
    return raw(1, body);
}

SimRcScreenBuilder &SimRcScreenBuilder::button(Rect r, quint32 background, quint32 pressedColor, bool enabled,
                                               quint8 iconId, quint32 foreground, quint8 tag, bool pressed,
                                               const QString &caption)
{
    QByteArray body;
    rect(body, r);
    be32(body, background);
    be32(body, pressedColor);
    be16(body, 0);
    body.append(char(enabled ? 1 : 0));
    body.append(char(iconId));
    be32(body, foreground);
    body.append(char(tag));
    body.append(char(pressed ? 1 : 0));
    textNul(body, caption);
    return raw(2, body);
}

// The binary value and the text are written independently; the caller has to keep them in
// agreement.
SimRcScreenBuilder &SimRcScreenBuilder::integer(Rect r, quint32 foreground, bool editable, quint32 value,
                                                const QString &text)
{
    QByteArray body;
    rect(body, r);
    be32(body, foreground);
    body.append('\0');
    body.append(char(editable ? 1 : 0));
    body.append('\0');
    be32(body, value);
    be16(body, 0);
    textNul(body, text);
    return raw(3, body);
}

// Unlike integer(), this carries the number only as text.
SimRcScreenBuilder &SimRcScreenBuilder::floatValue(Rect r, quint32 foreground, bool editable, const QString &text)
{
    QByteArray body;
    rect(body, r);
    be32(body, foreground);
    body.append('\0');
    body.append(char(editable ? 1 : 0));
    textNul(body, text);
    return raw(4, body);
}

SimRcScreenBuilder &SimRcScreenBuilder::wait(const QString &text)
{
    QByteArray body;
    textNul(body, text);
    return raw(9, body);
}

SimRcScreenBuilder &SimRcScreenBuilder::dialog(Rect r)
{
    QByteArray body;
    rect(body, r);
    return raw(12, body);
}

// After the leading byte and the two-byte id, the body has the same layout as that of text().
SimRcScreenBuilder &SimRcScreenBuilder::universal(quint8 firstByte, quint16 elementId, Rect r, quint32 foreground,
                                                  quint32 background, bool editable, const QString &text)
{
    QByteArray body;
    body.append(char(firstByte));
    be16(body, elementId);
    rect(body, r);
    be32(body, foreground);
    be32(body, background);
    body.append('\0');
    body.append(char(editable ? 1 : 0));
    be32(body, 0);
    textNul(body, text);
    return raw(17, body);
}

SimRcScreenBuilder &SimRcScreenBuilder::battery(quint8 percent, bool charging)
{
    QByteArray body;
    body.append(char(percent));
    body.append(char(charging ? 1 : 0));
    return raw(18, body);
}

SimRcScreenBuilder &SimRcScreenBuilder::errorCode(quint32 code)
{
    QByteArray body;
    be32(body, code);
    return raw(19, body);
}

SimRcScreenBuilder &SimRcScreenBuilder::raw(quint8 type, const QByteArray &body)
{
    // The size counts the type byte but not itself: battery(80, true) has a two-byte body and
    // becomes 00 03 12 50 01. A body may have at most 65534 bytes for the size to fit the field.
    be16(m_objects, quint16(body.size() + 1));
    m_objects.append(char(type));
    m_objects.append(body);
    return *this;
}

SimRcScreenBuilder &SimRcScreenBuilder::bytes(const QByteArray &bytes)
{
    m_objects.append(bytes);
    return *this;
}

SimRcScreenBuilder &SimRcScreenBuilder::withPrefix(quint8 prefix)
{
    m_prefix = prefix;
    return *this;
}

QByteArray SimRcScreenBuilder::payload() const
{
    // -1 means no prefix, so a prefix of 0 is still written.
    if (m_prefix < 0)
        return m_objects;
    return QByteArray(1, char(m_prefix)) + m_objects;
}
