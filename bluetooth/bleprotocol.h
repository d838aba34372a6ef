/*
 * Turns commands into complete frames and reads device answers back into plain values, all through
 * static functions, so it can be called from several threads without locking. Outgoing frames come
 * from the build functions and are handed unchanged to a session's send. Incoming frames go
 * through parsePacket and crcMatches, while parseRcScreen and parseFileList work on a payload, not
 * on a frame. The nested structs are the plain results of these two parsers.
 */
#pragma once

// Codec of the device's packet protocol over Bluetooth LE: frames, CRC, the command builders,
// and the parsers of the remote-control screen and the file list. No state, no input or output.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class BleProtocol
{
public:
    // Header (17 bytes) plus CRC (2 bytes).
    static constexpr int FrameOverhead = 19;
    // The length field counts the whole frame in 16 bits.
    static constexpr int MaxPayloadSize = 0xFFFF - FrameOverhead;

    // Besides ending an exchange, this command moves a download on: each stop frame sent after a
    // packet asks for the next one. An upload also expects it as the command of the device's
    // answer to the last chunk.
    static constexpr quint16 CmdStopTransmission = 0x0001;
    static constexpr quint16 CmdFileList = 0x0402;
    static constexpr quint16 CmdFileDownload = 0x0403;
    static constexpr quint16 CmdFileUpload = 0x0404;
    static constexpr quint16 CmdDeviceSerial = 0x0405;
    static constexpr quint16 CmdDeviceAuth = 0x0406;
    static constexpr quint16 CmdGps = 0x0407;
    static constexpr quint16 CmdDeviceName = 0x0500;
    static constexpr quint16 CmdRemoteControl = 0x0501;

    static quint16 crc16(const quint8 *data, int count);

    // A complete frame; empty when the payload does not fit the length field.
    static QByteArray buildPacket(quint16 command, const QByteArray &payload, quint16 packetNumber,
                                  quint16 packetCount);
    // Callers pass null for an output they do not need: the download leaves out the command, the
    // upload leaves out the payload. The download still calls crcMatches after a true result
    // instead of taking it as proof of an intact frame.
    static bool parsePacket(const QByteArray &frame, quint16 *command, QByteArray *payload);
    // Whether the frame's length field fits the bytes given and its CRC matches.
    static bool crcMatches(const QByteArray &frame);

    static QByteArray buildStopTransmission();
    static QByteArray buildRcRequest();
    static QByteArray buildDeviceAuthRequest();
    static QByteArray buildDeviceSerialRequest();
    static QByteArray buildFileListRequest();
    static QByteArray buildDeviceNamePacket(const QString &name);
    static QByteArray buildFileDownloadRequest(const QString &name);
    static QByteArray buildEditedValuePacket(const QString &text);
    static QByteArray buildButtonPressPacket(quint8 tag);
    static QByteArray buildUniversalValuePacket(quint16 elementId, const QString &text);
    // The count announces how many data packets follow, and it is 0 for an empty file.
    static QByteArray buildFileUploadFirstPacket(const QString &name, quint16 chunkCount);
    // Packet numbers start at 1 and the last one equals packetCount, so a file of three chunks
    // sends 1/3, 2/3 and 3/3.
    static QByteArray buildFileUploadDataPacket(const QByteArray &data, quint16 packetNumber,
                                                quint16 packetCount);
    static QByteArray buildGpsPacket(quint8 a, quint64 b, float c, float d, quint32 e);

    struct Rect
    {
        qint32 x = 0;
        qint32 y = 0;
        qint32 w = 0;
        qint32 h = 0;
        bool operator==(const Rect &) const = default;
    };
    struct Rect16
    {
        quint16 x = 0;
        quint16 y = 0;
        quint16 w = 0;
        quint16 h = 0;
        bool operator==(const Rect16 &) const = default;
    };

    // One flat record with room for the fields of several kinds of object. A group that is not
    // filled keeps its defaults, so a default value alone does not show that the device sent it.
    struct RcObject
    {
        quint8 type = 0;
        QByteArray body;

        Rect textRect;
        quint32 textForeground = 0;
        quint32 textBackground = 0;
        bool textEditable = false;
        QString textString;

        Rect buttonRect;
        quint32 buttonBackground = 0;
        quint32 buttonPressedColor = 0;
        quint32 buttonForeground = 0;
        quint8 buttonTag = 0;
        // Starts as true, unlike the other flags here, so a button counts as enabled until
        // something clears it.
        bool buttonEnabled = true;
        bool buttonPressed = false;
        quint8 buttonIconId = 0;
        QString buttonText;

        Rect integerRect;
        quint32 integerForeground = 0;
        bool integerEditable = false;
        QString integerText;

        Rect floatRect;
        quint32 floatForeground = 0;
        bool floatEditable = false;
        QString floatText;

        quint16 popupValue = 0;
        QString popupText;

        quint8 universalByte = 0;
        quint16 universalElementId = 0;
        Rect universalRect;
        quint32 universalForeground = 0;
        quint32 universalBackground = 0;
        bool universalEditable = false;
        QString universalText;
        QStringList universalOptions;

        QByteArray groupHeader;
        QStringList groupItems;

        quint16 fileListValue = 0;
        QString fileListFirst;
        QString fileListSecond;
        QStringList fileListItems;

        QString waitText;

        quint8 chartCount = 0;
        QByteArray chartSeriesA;
        QByteArray chartSeriesB;
        QStringList chartLabels;

        Rect16 dialogRect;

        quint8 fmByte = 0;
        bool fmFlag = false;
        quint64 fmValue = 0;
    };

    struct RcScreen
    {
        QList<RcObject> objects;
        QString error;
    };

    struct FileEntry
    {
        // A default QDateTime is invalid, so isValid() tells an unset time from a real one.
        QDateTime modified;
        // Signed 32 bits, so the largest size it can hold is 2147483647 bytes.
        qint32 size = 0;
        QString name;
    };

    struct FileList
    {
        QList<FileEntry> entries;
        QString error;
    };

    static RcScreen parseRcScreen(const QByteArray &payload);
    static FileList parseFileList(const QByteArray &payload);
};
