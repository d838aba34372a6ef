/*
 * Fills a fixed-width field with zero-padded Latin-1 text; text as long as the field leaves no
 * terminating zero.
 */
#include "recordbytes.h"

#include <cstring>

namespace RecordBytes {

void setLatin1(quint8 *field, int width, const QString &text, int maxChars)
{
    std::memset(field, 0, size_t(width));
    const QByteArray latin1 = text.left(qMin(width, maxChars)).toLatin1();
    std::memcpy(field, latin1.constData(), size_t(qMin<qsizetype>(latin1.size(), width)));
}

} // namespace RecordBytes
