/*
 * Answers each call of the backend interface at once, without a radio, a thread or a wait. The
 * constructor takes the reason, and the operations copy it into the error of whatever result type
 * they return, so a caller handles this like any other failed call. Callbacks and timeouts are
 * ignored.
 */
#include "unavailablebackend.h"

UnavailableBackend::UnavailableBackend(const QString &reason)
    : m_reason(reason)
{
}

QString UnavailableBackend::name() const
{
    return QStringLiteral("none");
}

bool UnavailableBackend::available() const
{
    return false;
}

QString UnavailableBackend::unavailableReason() const
{
    return m_reason;
}

BleCallResult UnavailableBackend::watchAdvertisements(int, AdvertisementCallback)
{
    // The callback is neither stored nor called, so a caller must take the end of the watch from
    // this result.
    return {false, m_reason};
}

BleLookupResult UnavailableBackend::lookupDevice(quint64, int)
{
    BleLookupResult result;
    result.error = m_reason;
    return result;
}

BleOpenResult UnavailableBackend::openById(const QString &, int)
{
    // The null takes the place of the opened device, so it must be tested before use.
    return {nullptr, m_reason};
}

BleOpenResult UnavailableBackend::openByAddress(quint64, int, int)
{
    return {nullptr, m_reason};
}

BleIdsResult UnavailableBackend::findDeviceIds(quint64, int, int)
{
    BleIdsResult result;
    // Clearing this flag as well as setting the error tells a missing feature from a search that
    // found nothing.
    result.supported = false;
    result.error = m_reason;
    return result;
}

BleIdsResult UnavailableBackend::watchDeviceIds(quint64, int, int, DeviceIdCallback)
{
    BleIdsResult result;
    result.supported = false;
    result.error = m_reason;
    return result;
}

BlePairingInfo UnavailableBackend::pairingInfo(const QString &, int)
{
    BlePairingInfo result;
    result.error = m_reason;
    return result;
}

BleCallResult UnavailableBackend::unpair(const QString &, int)
{
    return {false, m_reason};
}

BlePairResult UnavailableBackend::pair(const QString &, bool, unsigned, int, PairingRequestCallback, int)
{
    BlePairResult result;
    result.error = m_reason;
    return result;
}
