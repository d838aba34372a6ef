// IMAP responses: the response reader, the UID search and the body extraction on any bytes.
#include "fuzzsupport.h"

#include "imapsession.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = FuzzSupport::bytes(data, size);
    QBuffer device(&input);
    if (!device.open(QIODevice::ReadOnly))
        FUZZ_FAIL();

    ImapResponseReader reader(device, 0);
    QByteArray greeting;
    if (reader.readLine(&greeting) == ImapResponseReader::Status::Complete && !greeting.endsWith('\n'))
        FUZZ_FAIL();

    // Responses to consecutive commands, as a session reads them.
    const qint64 start = device.pos();
    qint64 consumed = 0;
    for (int tag = 1; tag <= 4; ++tag) {
        const QByteArray tagText = "A000" + QByteArray::number(tag);
        ImapResponse response;
        const ImapResponseReader::Status status = reader.readResponse(tagText, &response);
        if (status != ImapResponseReader::Status::Complete) {
            if (response.ok || !response.rawData.isEmpty() || !response.statusLine.isEmpty())
                FUZZ_FAIL();
            break;
        }
        // What the reader keeps is exactly what it consumed, in order; nothing is invented.
        if (response.literalSkipped || response.rawData != input.mid(start + consumed, response.rawData.size()))
            FUZZ_FAIL();
        consumed += response.rawData.size();
        if (device.pos() != start + consumed)
            FUZZ_FAIL();
        if (!response.rawData.endsWith("\r\n") && !response.rawData.endsWith('\n'))
            FUZZ_FAIL();
        if (response.ok && !response.statusLine.startsWith(QString::fromLatin1(tagText + ' ')))
            FUZZ_FAIL();

        const QList<quint64> uids = parseSearchUids(response.rawData);
        if (uids.size() > response.rawData.size())
            FUZZ_FAIL();
        QByteArray body;
        if (extractMessageBody(response.rawData, &body) == ImapBodyResult::Found
            && !response.rawData.contains(body))
            FUZZ_FAIL();
    }

    // The helpers also hold on bytes that never went through the reader.
    const QList<quint64> uids = parseSearchUids(input);
    if (uids.size() > input.size())
        FUZZ_FAIL();
    QByteArray body;
    if (extractMessageBody(input, &body) == ImapBodyResult::Found && body.size() > input.size())
        FUZZ_FAIL();
    return 0;
}
