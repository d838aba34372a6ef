// Mail messages: MimeParser::extractVekAttachments on any bytes.
#include "fuzzsupport.h"

#include "mimeparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray message = FuzzSupport::bytes(data, size);
    const QList<VekAttachment> attachments = MimeParser::extractVekAttachments(message);
    if (attachments.size() > MimeParser::maxParts + 1)
        FUZZ_FAIL();
    // Every attachment decodes its own slice of the message, and decoding never grows.
    qsizetype total = 0;
    for (const VekAttachment &a : attachments) {
        if (!a.fileName.endsWith(QLatin1String(".vek"), Qt::CaseInsensitive))
            FUZZ_FAIL();
        total += a.content.size();
    }
    if (total > message.size())
        FUZZ_FAIL();

    return 0;
}
