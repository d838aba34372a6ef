#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One MIME entity of a parsed message.
struct ParsedMimePart
{
    QString contentType;      // media type without parameters, lower case ("text/plain" by default)
    QString transferEncoding; // Content-Transfer-Encoding, lower case; empty when missing
    QString fileName;         // disposition filename, else content-type name; decoded
    QByteArray body;          // still transfer-encoded; empty for a multipart entity
    std::optional<QByteArray> content; // the body decoded, when the parse decoded it on the way
    QList<ParsedMimePart> parts;
};

// One .vek attachment: its decoded file name and its decoded content.
struct VekAttachment
{
    QString fileName;
    QByteArray content;
};

// Lenient, self-contained reader of the .vek attachments of one mail message. It never fails:
// what it cannot read yields fewer attachments or none. Reentrant.
class MimeParser
{
public:
    MimeParser() = delete;

    // Multipart entities nest at most this deep (the message is level 1); deeper ones are ignored.
    static constexpr int maxDepth = 32;
    // At most this many entities below the message are parsed; the rest are ignored.
    static constexpr int maxParts = 10000;

    // The leaves whose file name ends in ".vek", depth first in the order of the message.
    static QList<VekAttachment> extractVekAttachments(const QByteArray &message);
};
