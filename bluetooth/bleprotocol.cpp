/*
 * Builds and checks the binary frames exchanged with the device and decodes the payloads that
 * describe its screens and file lists. The build functions assemble a payload and pass it to
 * buildPacket(), which adds the header and the CRC. For a received frame parsePacket() cuts out
 * the command and payload without looking at the CRC; crcMatches() is a separate call. A screen
 * payload goes through parseRcScreen(), which splits it into sized objects and lets readObject()
 * pick the reader for each type. Nothing is remembered between calls.
 */
#include "bleprotocol.h"

#include <array>
#include <cstring>

namespace {

// (i << shift) mod x^16 + x^12 + x^5 + 1 for every byte i; shift 16 is the usual CRC table.
constexpr std::array<quint16, 256> makeCrcTable(int shift)
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // i << 8 is already i times x^8, so only shift - 8 doublings remain. For i = 1 and shift
        // 16, seven steps lead from 0x0100 to 0x8000; the eighth pushes the top bit out and folds
        // in 0x1021, which becomes entry 1.
        quint16 value = quint16(i << 8);
        for (int bit = 0; bit < shift - 8; ++bit)
            value = (value & 0x8000) ? quint16((value << 1) ^ 0x1021) : quint16(value << 1);
        table[i] = value;
    }
    return table;
}

constexpr std::array<quint16, 256> kCrcTable = makeCrcTable(16);
// Four bytes at a time: the register and the next word are reduced through one table each.
constexpr std::array<quint16, 256> kCrc24 = makeCrcTable(24);
constexpr std::array<quint16, 256> kCrc32 = makeCrcTable(32);
constexpr std::array<quint16, 256> kCrc40 = makeCrcTable(40);

// The device identifies the program by these 14 bytes.
constexpr char kDeviceName[] = "MEROVAN REMOTE";
// Fourteen characters plus the terminating NUL. This ties the literal to the 14 written out in
// buildDeviceNamePacket(), which leaves the NUL off.
static_assert(sizeof(kDeviceName) == 15);

void appendBe16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void appendBe32(QByteArray &out, quint32 value)
{
    appendBe16(out, quint16(value >> 16));
    appendBe16(out, quint16(value & 0xFFFF));
}

// An empty text still yields one byte, the NUL. The NUL matters where more fields follow, as in
// the first upload packet.
QByteArray textWithNul(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append('\0');
    return bytes;
}

quint16 be16At(const QByteArray &data, qsizetype at)
{
    // The casts to quint8 matter where char is signed: a byte such as 0x80 would otherwise be
    // sign-extended and overwrite the high half. The caller must make sure that both bytes exist.
    return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
}

// Reads the body fields of one screen object; every read is checked against the payload.
class ObjectReader
{
public:
    // Only a reference to the payload is kept, so the payload must outlive the reader.
    ObjectReader(const QByteArray &payload, qsizetype pos, qsizetype end)
        : m_data(payload), m_pos(pos), m_end(end)
    {
    }

    // Measures against the whole payload, not the object's end. The number reads below do no check
    // of their own, so a reader calls this first with the sum of its fixed fields.
    bool has(qsizetype count) const { return m_pos + count <= m_data.size(); }
    qsizetype pos() const { return m_pos; }
    void skip(qsizetype count) { m_pos += count; }
    // Puts the position where the next text() is bound to fail, so that missing bytes surface as
    // an unterminated text.
    void moveBeyondPayload() { m_pos = m_data.size() + 1; }

    quint8 u8() { return quint8(m_data[m_pos++]); }
    bool flag() { return u8() != 0; }
    quint16 u16()
    {
        const quint16 value = be16At(m_data, m_pos);
        m_pos += 2;
        return value;
    }
    quint16 u16le()
    {
        const quint16 value = quint16(quint8(m_data[m_pos]) | (quint8(m_data[m_pos + 1]) << 8));
        m_pos += 2;
        return value;
    }
    quint32 u32()
    {
        // The high half is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated, and each u16() moves the position.
        const quint32 high = u16();
        return (high << 16) | u16();
    }
    BleProtocol::Rect rect()
    {
        BleProtocol::Rect r;
        r.x = u16();
        r.y = u16();
        r.w = u16();
        r.h = u16();
        return r;
    }

    // A NUL-terminated text inside the object; false when there is no NUL before its end.
    bool text(QString *out)
    {
        // Texts stop at the object's end, unlike the fixed fields, so a missing NUL cannot pull in
        // bytes of the next object. On failure neither the position nor the output changes, which
        // textToEnd() relies on for its second attempt.
        const qsizetype limit = qMin(m_end, m_data.size());
        if (m_pos >= limit)
            return false;
        const char *begin = m_data.constData() + m_pos;
        const void *nul = std::memchr(begin, 0, size_t(limit - m_pos));
        if (!nul)
            return false;
        const qsizetype length = static_cast<const char *>(nul) - begin;
        *out = QString::fromUtf8(begin, length);
        m_pos += length + 1;
        return true;
    }

    // The rest of the object as text, up to a NUL when there is one.
    QString textToEnd()
    {
        const qsizetype limit = qMin(m_end, m_data.size());
        if (m_pos >= limit)
            return QString();
        QString out;
        if (!text(&out)) {
            out = QString::fromUtf8(m_data.constData() + m_pos, limit - m_pos);
            m_pos = limit;
        }
        return out;
    }

    QByteArray bytesUpTo(qsizetype count)
    {
        // The position can already lie past the object's end, since has() looks only at the
        // payload. Clamping to zero then gives an empty result instead of a negative length.
        const qsizetype available = qMax<qsizetype>(0, qMin(m_end, m_data.size()) - m_pos);
        const qsizetype n = qMin(count, available);
        const QByteArray out = m_data.mid(m_pos, n);
        m_pos += n;
        return out;
    }

    bool atObjectEnd() const { return m_pos >= m_end; }

private:
    const QByteArray &m_data;
    qsizetype m_pos;
    qsizetype m_end;
};

QString errorAt(const char *text, qsizetype offset)
{
    // The text must contain %1. The offset is that of the object's size field within the payload,
    // not of the field that failed.
    return QString::fromLatin1(text).arg(offset);
}

// One reader per object type; an empty return means the object was read whole.
QString readText(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    // 18 is the sum of the fixed fields: 8 for the rectangle, 4 and 4 for the colours, one skipped
    // byte and the flag. Change it together with the reads below.
    if (!r.has(18))
        return errorAt("Truncated RC text object at offset %1", start);
    o.textRect = r.rect();
    o.textForeground = r.u32();
    o.textBackground = r.u32();
    r.skip(1);
    o.textEditable = r.flag();
    if (r.has(4))
        r.skip(4);
    else
        r.moveBeyondPayload();
    if (!r.text(&o.textString))
        return errorAt("Unterminated RC text object at offset %1", start);
    return QString();
}

QString readButton(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(26))
        return errorAt("Truncated RC button object at offset %1", start);
    o.buttonRect = r.rect();
    o.buttonBackground = r.u32();
    o.buttonPressedColor = r.u32();
    r.skip(2);
    o.buttonEnabled = r.flag();
    o.buttonIconId = r.u8();
    o.buttonForeground = r.u32();
    o.buttonTag = r.u8();
    o.buttonPressed = r.flag();
    if (!r.text(&o.buttonText))
        return errorAt("Unterminated RC button object at offset %1", start);
    return QString();
}

QString readInteger(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(21))
        return errorAt("Truncated RC integer object at offset %1", start);
    o.integerRect = r.rect();
    o.integerForeground = r.u32();
    r.skip(1);
    o.integerEditable = r.flag();
    r.skip(1);
    const quint32 value = r.u32();
    r.skip(2);
    if (!r.text(&o.integerText))
        return errorAt("Unterminated RC integer object at offset %1", start);
    // The text wins over the number, which is only used when the text is empty: a value of 42 then
    // shows as "42". It is read as unsigned, so no minus sign can come from here.
    if (o.integerText.isEmpty())
        o.integerText = QString::number(value);
    return QString();
}

QString readFloat(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(14))
        return errorAt("Truncated RC float object at offset %1", start);
    o.floatRect = r.rect();
    o.floatForeground = r.u32();
    r.skip(1);
    o.floatEditable = r.flag();
    if (!r.text(&o.floatText))
        return errorAt("Unterminated RC float object at offset %1", start);
    return QString();
}

QString readFileList(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(4))
        return errorAt("Truncated RC file-list widget at offset %1", start);
    o.fileListValue = r.u16();
    r.skip(2);
    QString s;
    // A missing text ends the object early without an error here, and what was read so far is
    // kept. At most five texts are taken: the first, the second and three items.
    if (!r.text(&s))
        return QString();
    o.fileListFirst = s;
    if (!r.text(&s))
        return QString();
    o.fileListSecond = s;
    for (int i = 0; i < 3 && r.text(&s); ++i)
        o.fileListItems.append(s);
    return QString();
}

QString readGroup(ObjectReader &r, const QByteArray &payload, qsizetype end, BleProtocol::RcObject &o)
{
    o.groupHeader = r.bytesUpTo(4);
    const qsizetype limit = qMin(end, payload.size());
    qsizetype pos = r.pos();
    while (pos < limit) {
        // NULs only separate items, so several in a row add no empty ones: A, NUL, NUL, B gives
        // "A" and "B". The last item may end at the object's end without a NUL.
        if (payload[pos] == '\0') {
            ++pos;
            continue;
        }
        const char *begin = payload.constData() + pos;
        const void *nul = std::memchr(begin, 0, size_t(limit - pos));
        const qsizetype length = nul ? static_cast<const char *>(nul) - begin : limit - pos;
        o.groupItems.append(QString::fromUtf8(begin, length));
        pos += length;
    }
    return QString();
}

QString readWait(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.text(&o.waitText))
        return errorAt("Unterminated RC wait object at offset %1", start);
    return QString();
}

QString readChart(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(1))
        return errorAt("Truncated RC chart object at offset %1", start);
    o.chartCount = r.u8();
    // Both series should have chartCount bytes, but bytesUpTo() returns fewer when the object ends
    // early. Check the size of each array before indexing it by the count.
    o.chartSeriesA = r.bytesUpTo(o.chartCount);
    o.chartSeriesB = r.bytesUpTo(o.chartCount);
    QString label;
    for (int i = 0; i < 13 && r.text(&label); ++i)
        o.chartLabels.append(label);
    return QString();
}

QString readPopup(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(2))
        return errorAt("Truncated RC popup object at offset %1", start);
    // This field is little-endian, unlike the other 16-bit fields the readers take: bytes 02 01
    // give 0x0102.
    o.popupValue = r.u16le();
    if (!r.text(&o.popupText))
        return errorAt("Unterminated RC popup object at offset %1", start);
    return QString();
}

QString readDialog(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(8))
        return errorAt("Truncated RC dialog object at offset %1", start);
    o.dialogRect.x = r.u16();
    o.dialogRect.y = r.u16();
    o.dialogRect.w = r.u16();
    o.dialogRect.h = r.u16();
    return QString();
}

QString readFmToken(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(2))
        return errorAt("Truncated RC FM token at offset %1", start);
    o.fmByte = r.u8();
    o.fmFlag = r.flag();
    // Takes up to eight bytes, first byte highest. A shorter object gives a smaller number, not an
    // error: 01 02 becomes 258.
    const QByteArray digits = r.bytesUpTo(8);
    quint64 value = 0;
    for (char c : digits)
        value = (value << 8) | quint8(c);
    o.fmValue = value;
    return QString();
}

QString readUniversal(ObjectReader &r, qsizetype start, BleProtocol::RcObject &o)
{
    if (!r.has(21))
        return errorAt("Truncated RC universal object at offset %1", start);
    o.universalByte = r.u8();
    o.universalElementId = r.u16();
    o.universalRect = r.rect();
    o.universalForeground = r.u32();
    o.universalBackground = r.u32();
    r.skip(1);
    o.universalEditable = r.flag();
    // The text is optional: with fewer than four bytes left in the payload it stays empty and the
    // object still counts as read.
    if (r.has(4)) {
        r.skip(4);
        o.universalText = r.textToEnd();
    }
    return QString();
}

// Fills one object by its type.
QString readObject(const QByteArray &payload, qsizetype start, qsizetype end, BleProtocol::RcObject &o)
{
    // The three bytes skipped are the two of the size field and the type. The type must already be
    // set in the object, as it selects the reader.
    ObjectReader r(payload, start + 3, end);
    switch (o.type) {
    case 1:
        return readText(r, start, o);
    case 2:
        return readButton(r, start, o);
    case 3:
        return readInteger(r, start, o);
    case 4:
        return readFloat(r, start, o);
    case 7:
        return readFileList(r, start, o);
    case 8:
        return readGroup(r, payload, end, o);
    case 9:
        return readWait(r, start, o);
    case 10:
        return readChart(r, start, o);
    case 11:
        return readPopup(r, start, o);
    case 12:
        return readDialog(r, start, o);
    case 13:
        return readFmToken(r, start, o);
    case 17:
        return readUniversal(r, start, o);
    default:
        // An unknown type is no error, so the screen goes on with the next object; the raw bytes
        // remain in the object's body.
        return QString();
    }
}

} // namespace

// Returns the plain remainder of the message, without multiplying it by x^16 first as common
// CRC-16 routines do, so those cannot replace it. Bytes 01 02 give 0x0102, and 01 02 03 give
// 0x1222. Null or empty data gives 0.
quint16 BleProtocol::crc16(const quint8 *data, int count)
{
    if (!data || count <= 0)
        return 0;
    // The register starts with the first byte; each further byte is shifted in and the
    // register reduced, without augmentation.
    quint16 reg = data[0];
    int i = 1;
    for (; i + 4 <= count; i += 4) {
        // Four new bytes move the register up by 32 bits, so its low byte needs the shift-32 table
        // and its high byte, 8 bits further up, the shift-40 one. The first two new bytes sit at
        // shifts 24 and 16; the last two fit the register unreduced.
        reg = quint16(kCrc40[reg >> 8] ^ kCrc32[reg & 0xFF] ^ kCrc24[data[i]] ^ kCrcTable[data[i + 1]]
                      ^ (quint16(data[i + 2]) << 8) ^ data[i + 3]);
    }
    // Takes the up to three bytes left over. For 15 bytes, the first fills the register, three
    // rounds above take twelve, and two remain for this loop.
    for (; i < count; ++i)
        reg = quint16(data[i] ^ kCrcTable[reg >> 8] ^ quint16(reg << 8));
    return reg;
}

QByteArray BleProtocol::buildPacket(quint16 command, const QByteArray &payload, quint16 packetNumber,
                                    quint16 packetCount)
{
    // A larger payload would wrap the length field into a frame the device misreads.
    if (payload.size() > MaxPayloadSize)
        return QByteArray();
    QByteArray frame;
    frame.reserve(payload.size() + FrameOverhead);
    // The length counts the whole frame, including itself and the CRC.
    appendBe16(frame, quint16(payload.size() + FrameOverhead));
    frame.append(8, '\0');
    frame.append(char(0x05));
    appendBe16(frame, packetNumber);
    appendBe16(frame, packetCount);
    appendBe16(frame, command);
    frame.append(payload);
    // The CRC covers everything before it, length field included, so it has to be appended last.
    appendBe16(frame, crc16(reinterpret_cast<const quint8 *>(frame.constData()), int(frame.size())));
    return frame;
}

// Returns false for a frame that is too short or still incomplete; bytes beyond the stated length
// are ignored. Either output pointer may be null.
bool BleProtocol::parsePacket(const QByteArray &frame, quint16 *command, QByteArray *payload)
{
    if (frame.size() < FrameOverhead)
        return false;
    const quint16 length = be16At(frame, 0);
    if (length > frame.size())
        return false;
    // The command follows the length (2), the zeros (8), one fixed byte, and the packet number and
    // count (2 each), which makes 15. The payload starts right after it at 17.
    if (command)
        *command = be16At(frame, 15);
    if (payload)
        *payload = length > FrameOverhead ? frame.mid(17, length - FrameOverhead) : QByteArray();
    return true;
}

bool BleProtocol::crcMatches(const QByteArray &frame)
{
    if (frame.size() < FrameOverhead)
        return false;
    const quint16 length = be16At(frame, 0);
    // The lower bound keeps length - 2 from going negative in the two lines below.
    if (length < FrameOverhead || length > frame.size())
        return false;
    const quint16 crc = crc16(reinterpret_cast<const quint8 *>(frame.constData()), length - 2);
    return crc == be16At(frame, length - 2);
}

QByteArray BleProtocol::buildStopTransmission()
{
    return buildPacket(CmdStopTransmission, QByteArray(), 1, 1);
}

QByteArray BleProtocol::buildRcRequest()
{
    // The same command also carries edited values and button presses; an empty payload makes it
    // the request.
    return buildPacket(CmdRemoteControl, QByteArray(), 1, 1);
}

QByteArray BleProtocol::buildDeviceAuthRequest()
{
    return buildPacket(CmdDeviceAuth, QByteArray(), 1, 1);
}

QByteArray BleProtocol::buildDeviceSerialRequest()
{
    return buildPacket(CmdDeviceSerial, QByteArray(), 1, 1);
}

QByteArray BleProtocol::buildFileListRequest()
{
    return buildPacket(CmdFileList, QByteArray(), 1, 1);
}

QByteArray BleProtocol::buildDeviceNamePacket(const QString &name)
{
    Q_UNUSED(name);
    return buildPacket(CmdDeviceName, QByteArray(kDeviceName, 14), 1, 1);
}

QByteArray BleProtocol::buildFileDownloadRequest(const QString &name)
{
    return buildPacket(CmdFileDownload, textWithNul(name), 1, 1);
}

QByteArray BleProtocol::buildEditedValuePacket(const QString &text)
{
    // A text too long for one frame comes back from buildPacket() as an empty array, so check for
    // that before sending.
    return buildPacket(CmdRemoteControl, textWithNul(text), 1, 1);
}

QByteArray BleProtocol::buildButtonPressPacket(quint8 tag)
{
    return buildPacket(CmdRemoteControl, QByteArray(1, char(tag)), 1, 1);
}

QByteArray BleProtocol::buildUniversalValuePacket(quint16 elementId, const QString &text)
{
    QByteArray payload;
    payload.append('\0');
    // The id goes out low byte first, unlike the fields written by appendBe16(): 0x0102 is sent as
    // 02 01.
    payload.append(char(elementId & 0xFF));
    payload.append(char(elementId >> 8));
    payload.append(textWithNul(text));
    return buildPacket(CmdRemoteControl, payload, 1, 1);
}

QByteArray BleProtocol::buildFileUploadFirstPacket(const QString &name, quint16 chunkCount)
{
    QByteArray payload = textWithNul(name);
    appendBe16(payload, chunkCount);
    // Number 0 of 0 marks the opening packet. The real chunk count travels in the payload after
    // the name's NUL, so "a" with 3 chunks gives 61 00 00 03.
    return buildPacket(CmdFileUpload, payload, 0, 0);
}

QByteArray BleProtocol::buildFileUploadDataPacket(const QByteArray &data, quint16 packetNumber,
                                                  quint16 packetCount)
{
    return buildPacket(CmdFileUpload, data, packetNumber, packetCount);
}

QByteArray BleProtocol::buildGpsPacket(quint8 a, quint64 b, float c, float d, quint32 e)
{
    QByteArray payload;
    payload.reserve(21);
    payload.append(char(a));
    appendBe32(payload, quint32(b >> 32));
    appendBe32(payload, quint32(b & 0xFFFFFFFFu));
    quint32 bits = 0;
    // Copies the float's bit pattern instead of converting its value, so 1.0 is sent as 3F 80 00
    // 00. The payload adds up to 1 + 8 + 4 + 4 + 4 = 21 bytes.
    std::memcpy(&bits, &c, sizeof bits);
    appendBe32(payload, bits);
    std::memcpy(&bits, &d, sizeof bits);
    appendBe32(payload, bits);
    appendBe32(payload, e);
    return buildPacket(CmdGps, payload, 1, 1);
}

// Objects read before an error stay in the result, so a screen can hold both objects and an error
// text.
BleProtocol::RcScreen BleProtocol::parseRcScreen(const QByteArray &payload)
{
    RcScreen screen;
    const qsizetype size = payload.size();
    if (size == 0) {
        screen.error = QStringLiteral("Empty RC screen data");
        return screen;
    }
    qsizetype p = 0;
    // A nonzero first byte may be an extra one ahead of the objects. It is skipped only if the
    // size read after it is nonzero and that whole first object fits: 05 00 10 needs at least 19
    // bytes in all.
    if (size > 3 && payload[0] != '\0') {
        const quint16 first = be16At(payload, 1);
        if (first != 0 && first + 2 < size)
            p = 1;
    }
    // The objects are counted first from their size fields, so that the list is allocated once.
    qsizetype objectCount = 0;
    // Follows the size rules of the loop below. The count only sets the reservation, so a wrong
    // one costs memory or time but does not change the result.
    for (qsizetype q = p; q + 2 < size; ++objectCount) {
        const quint16 s = be16At(payload, q);
        if (s == 0)
            break;
        q += (q + s + 2 <= size) ? s + 2 : s;
        if (s < 3 && q > size)
            break;
    }
    screen.objects.reserve(objectCount);
    while (p < size) {
        if (p + 2 >= size) {
            screen.error = errorAt("Truncated RC object header at offset %1", p);
            return screen;
        }
        const quint16 objectSize = be16At(payload, p);
        // A zero size ends the screen normally, and anything after it is ignored.
        if (objectSize == 0)
            return screen;
        qsizetype end = p + objectSize + 2;
        if (end > size) {
            // The size may count its own two bytes.
            if (objectSize < 3 || p + objectSize > size) {
                screen.error = QStringLiteral("Invalid RC object size %1 at offset %2").arg(objectSize).arg(p);
                return screen;
            }
            end = p + objectSize;
        }
        // Built in place: the record is large, and a screen holds thousands of them.
        RcObject &object = screen.objects.emplaceBack();
        object.type = quint8(payload[p + 2]);
        object.body = payload.mid(p + 3, end - (p + 3));
        const QString error = readObject(payload, p, end, object);
        if (!error.isEmpty()) {
            // Drops the half-filled object so that the list holds only those read without an
            // error.
            screen.objects.removeLast();
            screen.error = error;
            return screen;
        }
        const qsizetype count = screen.objects.size();
        // A group directly after a universal object supplies its options. The group itself stays
        // in the list as well.
        if (object.type == 8 && count > 1 && screen.objects.at(count - 2).type == 17)
            screen.objects[count - 2].universalOptions = object.groupItems;
        p = end;
    }
    return screen;
}

BleProtocol::FileList BleProtocol::parseFileList(const QByteArray &payload)
{
    FileList list;
    const qsizetype size = payload.size();
    qsizetype pos = 0;
    // Little-endian, unlike the frame header. The caller checks that four bytes are there.
    auto le32 = [&payload](qsizetype at) {
        return quint32(quint8(payload[at])) | (quint32(quint8(payload[at + 1])) << 8)
               | (quint32(quint8(payload[at + 2])) << 16) | (quint32(quint8(payload[at + 3])) << 24);
    };
    while (pos < size) {
        // Fewer than eight bytes cannot hold an entry's fixed part; the list ends there without an
        // error.
        if (pos + 8 > size)
            break;
        const quint32 packed = le32(pos);
        const qint32 fileSize = qint32(le32(pos + 4));
        pos += 8;
        // This is the packed FAT date and time: year from 1980, month and day in the high half,
        // then hours, minutes and seconds in steps of two. A low half of 0x63C5 gives 12:30:10.
        const int year = int(packed >> 25) + 1980;
        // A zero month or day is raised to 1, because QDate treats 0 as invalid and the whole date
        // would be lost.
        const int month = qMax(1, int((packed >> 21) & 0x0F));
        const int day = qMax(1, int((packed >> 16) & 0x1F));
        const QTime time(int((packed >> 11) & 0x1F), int((packed >> 5) & 0x3F), int(packed & 0x1F) * 2);
        FileEntry entry;
        entry.modified = QDateTime(QDate(year, month, day), time);
        entry.size = fileSize;
        const char *begin = payload.constData() + pos;
        const void *nul = std::memchr(begin, 0, size_t(size - pos));
        const qsizetype length = nul ? static_cast<const char *>(nul) - begin : size - pos;
        entry.name = QString::fromUtf8(begin, length);
        // Steps over the NUL only if there was one; the last name may run to the end of the
        // payload.
        pos += length + (nul ? 1 : 0);
        list.entries.append(entry);
    }
    return list;
}
