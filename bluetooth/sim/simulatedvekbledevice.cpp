/*
 * Plays the device end of a frame protocol over Bluetooth LE, with settings that tests can change
 * while it runs. Bytes written to it go to respond(), which gathers them into whole frames and
 * passes each to answerFrameLocked(), where the command picks an answer from the screens, files or
 * names held here and some faults then spoil it. Screens, typed fields and a running download
 * carry over from frame to frame. One mutex guards all of this changing state, so methods ending
 * in Locked expect it to be held and must not call the public methods that lock it again.
 */
#include "simulatedvekbledevice.h"

#include "bleprotocol.h"
#include "bletext.h"
#include "simrcscreenbuilder.h"

namespace {

// Element id of the value field on the start screen.
constexpr quint16 kValueElement = 0x0102;

QByteArray startScreen(const QHash<quint16, QString> &fields)
{
    // These ready-made bytes come first in the payload, followed by the value field and then the
    // tail, so the order of the sum in the return line is the order on the wire.
    const QByteArray okButton = QByteArray::fromHex("001E02000500060032001400D77D0B007777770000010000FFFFFF10004F4B00");
    SimRcScreenBuilder value;
    value.universal(0, kValueElement, {10, 40, 80, 16}, 0x202020, 0xFFFFFF, true,
                    fields.value(kValueElement, QStringLiteral("12.5")));
    SimRcScreenBuilder tail;
    tail.battery(0x37, true).errorCode(0x00000100);
    return okButton + value.payload() + tail.payload();
}

QByteArray menuScreen(const QHash<quint16, QString> &fields)
{
    // The default text must stay the same as in startScreen(), or the two screens would disagree
    // until the field is first written. The 17 given to the button is the key under which the
    // constructor's graph leads back to node 0.
    SimRcScreenBuilder b;
    b.text({0, 0, 120, 16}, 0xFFFFFF, 0, false, QStringLiteral("Value %1").arg(fields.value(kValueElement, QStringLiteral("12.5"))))
        .button({5, 30, 50, 20}, 0xD77D0B, 0x777777, true, 0, 0xFFFFFF, 17, false, QStringLiteral("Back"));
    return b.payload();
}

} // namespace

SimulatedVekBleDevice::SimulatedVekBleDevice(quint64 address, const QString &name)
    : m_address(address), m_name(name), m_kinds(allKinds())
{
    // Node 0 is the start screen and tag 16 leads to node 1, the menu, where tag 17 leads back to
    // node 0. Any other tag leaves the screen as it is.
    m_screens = {ScreenNode{startScreen, {{16, 1}}}, ScreenNode{menuScreen, {{17, 0}}}};
}

QString SimulatedVekBleDevice::deviceId() const
{
    // Needs no lock because the address is const. The id depends on the address alone, so two
    // devices with the same address share an id.
    return QStringLiteral("sim:") + bluetoothAddressText(m_address).remove(QLatin1Char(':'));
}

QString SimulatedVekBleDevice::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

// Defines a setter and its getter for one member, both under the mutex. The getter returns a copy,
// so no reference to guarded state leaves the lock. Settings that need clamping or touch several
// members are written out by hand instead.
#define SIM_SETTER(Type, setter, getter, member) \
    void SimulatedVekBleDevice::setter(Type value) \
    { \
        std::lock_guard lock(m_mutex); \
        member = value; \
    } \
    Type SimulatedVekBleDevice::getter() const \
    { \
        std::lock_guard lock(m_mutex); \
        return member; \
    }

SIM_SETTER(int, setAddressType, addressType, m_addressType)
SIM_SETTER(int, setAdvertisingIntervalMs, advertisingIntervalMs, m_advertisingIntervalMs)
SIM_SETTER(unsigned, setOpenWays, openWays, m_openWays)
SIM_SETTER(bool, setIdQuerySupported, idQuerySupported, m_idQuery)
SIM_SETTER(bool, setDeviceWatchSupported, deviceWatchSupported, m_deviceWatch)
SIM_SETTER(int, setAccessStatus, accessStatus, m_accessStatus)
SIM_SETTER(bool, setPaired, paired, m_paired)
SIM_SETTER(bool, setCanPair, canPair, m_canPair)
SIM_SETTER(int, setProtectionUsed, protectionUsed, m_protectionUsed)
SIM_SETTER(int, setLatencyMs, latencyMs, m_latencyMs)
SIM_SETTER(int, setLateDelayMs, lateDelayMs, m_lateDelayMs)
SIM_SETTER(bool, setAnswersInsideWrite, answersInsideWrite, m_insideWrite)
SIM_SETTER(int, setPairingDelayMs, pairingDelayMs, m_pairingDelayMs)

#undef SIM_SETTER

void SimulatedVekBleDevice::setEmptyNameAdvertisements(int count)
{
    std::lock_guard lock(m_mutex);
    m_emptyNameAdvertisements = count;
}

void SimulatedVekBleDevice::setRssiScript(const QList<qint16> &rssi)
{
    std::lock_guard lock(m_mutex);
    m_rssi = rssi;
}

void SimulatedVekBleDevice::setConnectable(bool known, bool connectable)
{
    std::lock_guard lock(m_mutex);
    m_connectableKnown = known;
    m_connectable = connectable;
}

BleAdvertisement SimulatedVekBleDevice::nextAdvertisement()
{
    std::lock_guard lock(m_mutex);
    BleAdvertisement ad;
    ad.address = m_address;
    ad.addressType = m_addressType;
    // With a count of 2, advertisements 0 and 1 leave the name unset and number 2 is the first to
    // carry it. The counter is not reset by the setter, so a count set later is still measured
    // from the first advertisement.
    if (m_advertisementCount >= m_emptyNameAdvertisements)
        ad.localName = m_name;
    if (!m_rssi.isEmpty()) {
        ad.hasRssi = true;
        // The script repeats: {-60, -70} gives -60, -70, -60 and so on. The empty check above also
        // keeps the modulo from dividing by zero.
        ad.rssi = m_rssi[m_advertisementCount % m_rssi.size()];
    }
    ad.hasConnectable = m_connectableKnown;
    // An unknown flag is reported as not connectable, whatever m_connectable holds.
    ad.connectable = m_connectableKnown && m_connectable;
    ++m_advertisementCount;
    return ad;
}

void SimulatedVekBleDevice::setPairingStatuses(const QList<int> &statuses)
{
    std::lock_guard lock(m_mutex);
    // The list must never become empty, because takePairingStatus() reads its first entry
    // unchecked. An empty list therefore turns into a single failure.
    m_pairingStatuses = statuses.isEmpty() ? QList<int>{BlePairingStatus::Failed} : statuses;
}

int SimulatedVekBleDevice::takePairingStatus()
{
    std::lock_guard lock(m_mutex);
    const int status = m_pairingStatuses.first();
    // The last entry stays in place, so {a, b} gives a, b, b and so on.
    if (m_pairingStatuses.size() > 1)
        m_pairingStatuses.removeFirst();
    return status;
}

void SimulatedVekBleDevice::setPairingRequest(unsigned kind, const QString &pin)
{
    std::lock_guard lock(m_mutex);
    m_pairingRequest = {kind, pin};
}

BlePairingRequest SimulatedVekBleDevice::pairingRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_pairingRequest;
}

int SimulatedVekBleDevice::pairingCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_pairingCalls;
}

void SimulatedVekBleDevice::countPairingCall()
{
    std::lock_guard lock(m_mutex);
    ++m_pairingCalls;
}

void SimulatedVekBleDevice::setUnanswered(quint16 command, int times)
{
    std::lock_guard lock(m_mutex);
    // Replaces any count still left for this command; 0 makes it answer again.
    m_unanswered[command] = times;
}

QList<quint32> SimulatedVekBleDevice::allKinds()
{
    // The order here is the order in which kinds() lists the characteristics.
    return {1, 2, 3, 9, 4, 10};
}

QUuid SimulatedVekBleDevice::characteristicUuid(quint32 kind)
{
    // Only the first 32 bits vary with the kind: kind 2 gives
    // 00000002-5ec1-4a11-9e0b-5a1d000c0ffe.
    return QUuid(kind, 0x5EC1, 0x4A11, 0x9E, 0x0B, 0x5A, 0x1D, 0x00, 0x0C, 0x0F, 0xFE);
}

quint32 SimulatedVekBleDevice::characteristicProperties(quint32 kind)
{
    using namespace BleProperty;
    switch (kind) {
    case 1:
        return Write | WriteWithoutResponse;
    case 3:
        return WriteWithoutResponse;
    case 9:
        return Write;
    case 2:
        return Notify;
    case 4:
        return Read | Notify;
    case 10:
        return Indicate;
    default:
        return 0;
    }
}

void SimulatedVekBleDevice::removeCharacteristic(quint32 kind)
{
    std::lock_guard lock(m_mutex);
    m_kinds.removeAll(kind);
}

void SimulatedVekBleDevice::removeService()
{
    std::lock_guard lock(m_mutex);
    m_service = false;
}

bool SimulatedVekBleDevice::hasService() const
{
    std::lock_guard lock(m_mutex);
    return m_service;
}

QList<quint32> SimulatedVekBleDevice::kinds() const
{
    std::lock_guard lock(m_mutex);
    return m_kinds;
}

quint32 SimulatedVekBleDevice::answerKind() const
{
    std::lock_guard lock(m_mutex);
    // These are the kinds that characteristicProperties() marks with notify or indicate, tried in
    // order of preference. Removing kind 2 moves the answers to kind 4, and removing that one too
    // moves them to kind 10.
    for (quint32 kind : {2u, 4u, 10u}) {
        if (m_kinds.contains(kind))
            return kind;
    }
    return 0;
}

// Faults are independent switches and several can be on at once. Those about the link, timing,
// writes and registration have no effect inside respond(); they are only kept here for fault() to
// report.
void SimulatedVekBleDevice::setFault(Fault fault, bool on)
{
    std::lock_guard lock(m_mutex);
    m_faults[int(fault)] = on;
}

bool SimulatedVekBleDevice::fault(Fault fault) const
{
    std::lock_guard lock(m_mutex);
    return m_faults.value(int(fault), false);
}

void SimulatedVekBleDevice::setChunkSize(int bytes)
{
    std::lock_guard lock(m_mutex);
    m_chunkSize = qMax(1, bytes);
}

int SimulatedVekBleDevice::chunkSize() const
{
    std::lock_guard lock(m_mutex);
    return m_chunkSize;
}

void SimulatedVekBleDevice::setSerialNumber(const QString &serial)
{
    std::lock_guard lock(m_mutex);
    m_serial = serial;
}

void SimulatedVekBleDevice::setScreenGraph(const QList<ScreenNode> &nodes, int start)
{
    std::lock_guard lock(m_mutex);
    m_screens = nodes;
    m_screen = start;
    // Forgets the last screen sent, whose index belonged to the old graph, so StaleScreen cannot
    // hold on to it. Field values written so far are kept.
    m_shownScreen = -1;
}

int SimulatedVekBleDevice::currentScreen() const
{
    std::lock_guard lock(m_mutex);
    return m_screen;
}

QString SimulatedVekBleDevice::fieldValue(quint16 elementId) const
{
    std::lock_guard lock(m_mutex);
    // Empty until a frame has written the field, even though the built-in screens then show their
    // default text.
    return m_fields.value(elementId);
}

QByteArray SimulatedVekBleDevice::defaultScreenPayload()
{
    return startScreen({});
}

QByteArray SimulatedVekBleDevice::screenPayloadLocked(int node) const
{
    if (node < 0 || node >= m_screens.size() || !m_screens[node].build)
        return QByteArray();
    // The builder runs with the mutex held, so a build function must not call back into this
    // device or it would deadlock.
    return m_screens[node].build(m_fields);
}

// A frame may arrive cut over several writes, and one write may hold several frames. The remainder
// waits in m_received for the next call, and the answers come back in the order of the frames.
QList<QByteArray> SimulatedVekBleDevice::respond(const QByteArray &written)
{
    std::lock_guard lock(m_mutex);
    m_received.append(written);
    QList<QByteArray> out;
    while (m_received.size() >= 2) {
        // The first two bytes give the length of the whole frame, high byte first and counting
        // themselves: 01 04 means 260 bytes. The casts keep bytes above 0x7F from being
        // sign-extended.
        const int length = (quint8(m_received[0]) << 8) | quint8(m_received[1]);
        if (length < BleProtocol::FrameOverhead) {
            // Not the start of a frame: the device forgets what it has.
            m_received.clear();
            break;
        }
        // The frame is not complete yet; its bytes stay in the buffer until a later write brings
        // the rest.
        if (m_received.size() < length)
            break;
        const QByteArray frame = m_received.left(length);
        m_received.remove(0, length);
        out += answerFrameLocked(frame);
    }
    return out;
}

QList<QByteArray> SimulatedVekBleDevice::answerFrameLocked(const QByteArray &frame)
{
    // Reads m_faults directly because fault() would lock the mutex a second time.
    auto on = [this](Fault f) { return m_faults.value(int(f), false); };
    if (on(Fault::Silent) || !BleProtocol::crcMatches(frame))
        return {};
    // Echo returns before the frame is parsed, so an echoed frame changes no screen, starts no
    // download and uses up no unanswered count.
    if (on(Fault::Echo))
        return {frame};

    quint16 command = 0;
    QByteArray payload;
    BleProtocol::parsePacket(frame, &command, &payload);
    if (const auto silent = m_unanswered.find(command); silent != m_unanswered.end() && silent.value() != 0) {
        // Only positive counts run down, so a negative one silences the command for good. The
        // frame is dropped before the switch and has no effect on the device's state.
        if (silent.value() > 0)
            --silent.value();
        return {};
    }
    QByteArray answerPayload;
    quint16 answerCommand = command;
    switch (command) {
    case BleProtocol::CmdDeviceName:
        answerPayload = m_name.toUtf8() + '\0';
        break;
    case BleProtocol::CmdDeviceAuth:
        answerPayload = QByteArray::fromHex("0102030405060708");
        break;
    case BleProtocol::CmdDeviceSerial:
        answerPayload = m_serial.toUtf8() + '\0';
        break;
    case BleProtocol::CmdStopTransmission:
        // While packets remain, each stop frame asks for the next one. With three packets the
        // download request brings packet 1 and two stop frames bring 2 and 3; a further stop frame
        // gets an ordinary answer without payload.
        if (m_downloadNext >= 1 && m_downloadNext <= m_downloadChunks.size()) {
            // A skipped last packet leaves the stop frame unanswered.
            const QByteArray packet = nextDownloadPacketLocked();
            return packet.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{packet};
        }
        break;
    case BleProtocol::CmdFileList:
        answerPayload = fileListPayload(m_files);
        break;
    case BleProtocol::CmdFileDownload: {
        const qsizetype nul = payload.indexOf('\0');
        // The name ends at the first NUL, or at the end of the payload if there is none.
        const QString name = QString::fromUtf8(nul < 0 ? payload : payload.left(nul));
        m_downloadChunks.clear();
        for (const File &file : std::as_const(m_files)) {
            if (file.name != name)
                continue;
            // Cuts the content into packets, the last one shorter: 300 bytes at 128 per packet
            // give 128, 128 and 44.
            for (qsizetype at = 0; at < file.content.size(); at += m_downloadPacketSize)
                m_downloadChunks.append(file.content.mid(at, m_downloadPacketSize));
        }
        // An unknown name and an empty file both end up here, so the answer is one packet without
        // content.
        if (m_downloadChunks.isEmpty())
            m_downloadChunks.append(QByteArray());
        m_downloadNext = 1;
        // Download packets leave here directly and skip the general faults below; only the
        // download faults alter them.
        return {nextDownloadPacketLocked()};
    }
    case BleProtocol::CmdFileUpload:
        // The uploaded content is not stored, so files() stays unchanged.
        answerCommand = m_uploadAck;
        break;
    case BleProtocol::CmdRemoteControl: {
        if (payload.size() == 1) {
            // A one-byte payload is a button tag. A tag without an entry keeps the current screen,
            // and so does a current index outside the graph.
            const int next = m_screen >= 0 && m_screen < m_screens.size()
                ? m_screens[m_screen].next.value(quint8(payload[0]), m_screen)
                : m_screen;
            m_screen = next;
        } else if (payload.size() >= 3 && payload[0] == '\0') {
            // The element id comes low byte first: 02 01 is 0x0102. The text after it ends at the
            // first NUL.
            const quint16 element = quint16(quint8(payload[1]) | (quint8(payload[2]) << 8));
            const QByteArray text = payload.mid(3);
            const qsizetype nul = text.indexOf('\0');
            m_fields[element] = QString::fromUtf8(nul < 0 ? text : text.left(nul));
        }
        // With StaleScreen on, the last screen sent is repeated while m_screen moves on, until the
        // fault is cleared. The first screen after a new graph is the real one, as there is no
        // earlier one to show. Only the node is stale: it is still built from the current field
        // values.
        const int shown = on(Fault::StaleScreen) && m_shownScreen >= 0 ? m_shownScreen : m_screen;
        // Payloads of other shapes change nothing but still get the screen, so an empty one simply
        // fetches it.
        answerPayload = screenPayloadLocked(shown);
        m_shownScreen = shown;
        break;
    }
    default:
        return {};
    }

    QByteArray answer = BleProtocol::buildPacket(answerCommand, answerPayload, 1, 1);
    // XOR with a nonzero value is certain to change the byte, so the CRC can never match by
    // chance.
    if (on(Fault::WrongCrc))
        answer[answer.size() - 1] = char(answer[answer.size() - 1] ^ 0x5A);
    // The length at the start of the frame stays as it was, so it announces one byte more than is
    // sent.
    if (on(Fault::IncompleteFrame))
        answer.chop(1);
    QList<QByteArray> out;
    if (on(Fault::Noise))
        out.append(QByteArray::fromHex("0005AA"));
    out.append(answer);
    return out;
}

QByteArray SimulatedVekBleDevice::downloadPacketLocked(int number)
{
    const int count = int(m_downloadChunks.size());
    // Packet numbers start at 1 while the list starts at 0. The header carries both the number and
    // the total count.
    QByteArray packet = BleProtocol::buildPacket(BleProtocol::CmdFileDownload, m_downloadChunks.value(number - 1),
                                                 quint16(number), quint16(count));
    if (number == m_downloadFaultPacket && m_faults.value(int(Fault::DownloadDamagedPacket), false))
        packet[packet.size() - 1] = char(packet[packet.size() - 1] ^ 0x5A);
    return packet;
}

QByteArray SimulatedVekBleDevice::nextDownloadPacketLocked()
{
    const int count = int(m_downloadChunks.size());
    if (m_downloadNext < 1 || m_downloadNext > count)
        return QByteArray();
    // The counter moves on before the faults are applied, so every call makes progress whichever
    // packet is sent.
    int number = m_downloadNext++;
    auto on = [this](Fault f) { return m_faults.value(int(f), false); };
    // With three packets and fault packet 2, skipping sends 1, 3. When the fault packet is the
    // last one, nothing is left to send in its place and the result is empty.
    if (number == m_downloadFaultPacket && on(Fault::DownloadSkippedPacket)) {
        if (number == count)
            return QByteArray();
        number = m_downloadNext++;
    }
    else if (number == m_downloadFaultPacket + 1 && on(Fault::DownloadRepeatedPacket))
        number = m_downloadFaultPacket;
    return downloadPacketLocked(number);
}

void SimulatedVekBleDevice::setExtraServices(const QList<GattService> &services)
{
    std::lock_guard lock(m_mutex);
    m_extraServices = services;
}

QList<SimulatedVekBleDevice::GattService> SimulatedVekBleDevice::extraServices() const
{
    std::lock_guard lock(m_mutex);
    return m_extraServices;
}

bool SimulatedVekBleDevice::extraCharacteristic(int handle, GattCharacteristic *out) const
{
    std::lock_guard lock(m_mutex);
    // Reverses extraCharacteristicHandle(): 11002 gives service 1, characteristic 2. Handles below
    // 10000 are refused before either index is used, which also rules out negative ones.
    const int service = handle / 1000 - 10;
    const int index = handle % 1000;
    if (handle < 10000 || service >= m_extraServices.size() || index >= m_extraServices[service].characteristics.size())
        return false;
    if (out)
        *out = m_extraServices[service].characteristics[index];
    return true;
}

void SimulatedVekBleDevice::setConnectedReads(int reads)
{
    std::lock_guard lock(m_mutex);
    m_connectedReads = reads;
}

// Each call uses up one of the reads set before: after setConnectedReads(2) it gives true, true
// and then false from there on.
bool SimulatedVekBleDevice::takeConnectedRead()
{
    std::lock_guard lock(m_mutex);
    if (m_connectedReads < 0)
        return true;
    if (m_connectedReads == 0)
        return false;
    --m_connectedReads;
    return true;
}

void SimulatedVekBleDevice::setFiles(const QList<File> &files)
{
    std::lock_guard lock(m_mutex);
    m_files = files;
}

QList<SimulatedVekBleDevice::File> SimulatedVekBleDevice::files() const
{
    std::lock_guard lock(m_mutex);
    return m_files;
}

// Each entry is the packed time, the content size and the NUL-terminated name, with no count in
// front and no padding between entries. Both numbers go out low byte first.
QByteArray SimulatedVekBleDevice::fileListPayload(const QList<File> &files)
{
    QByteArray out;
    auto le32 = [&out](quint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((value >> shift) & 0xFF));
    };
    for (const File &file : files) {
        const QDate d = file.modified.date();
        const QTime t = file.modified.time();
        // Packs the time as FAT does: years since 1980 from bit 25, then month, day, hour, minute
        // and seconds halved to fit five bits. 10:30:20 gives 0x53CA in the low 16 bits. Odd
        // seconds are rounded down.
        le32((quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16)
             | (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2));
        le32(quint32(file.content.size()));
        out.append(file.name.toUtf8());
        out.append('\0');
    }
    return out;
}

void SimulatedVekBleDevice::setDownloadPacketSize(int bytes)
{
    std::lock_guard lock(m_mutex);
    // At least 1, because the loop that cuts a file into packets advances by this size and would
    // never end at 0. A download already running keeps the packets it was cut into.
    m_downloadPacketSize = qMax(1, bytes);
}

void SimulatedVekBleDevice::setDownloadFaultPacket(int packet)
{
    std::lock_guard lock(m_mutex);
    m_downloadFaultPacket = packet;
}

void SimulatedVekBleDevice::setUploadAckCommand(quint16 command)
{
    std::lock_guard lock(m_mutex);
    m_uploadAck = command;
}

void SimulatedVekBleDevice::recordWrite(const WriteRecord &record)
{
    std::lock_guard lock(m_mutex);
    m_writes.append(record);
}

QList<SimulatedVekBleDevice::WriteRecord> SimulatedVekBleDevice::writeLog() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void SimulatedVekBleDevice::clearWriteLog()
{
    std::lock_guard lock(m_mutex);
    m_writes.clear();
}
