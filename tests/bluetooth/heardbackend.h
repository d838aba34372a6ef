#pragma once

// The simulator's own advertising, listened to until every device was heard twice, so that a
// slow machine cannot end a scan before a device spoke.

#include "simulatedbackend.h"

#include <QHash>

#include <mutex>

class HeardBackend : public SimulatedBackend
{
public:
    BleCallResult watchAdvertisements(int, AdvertisementCallback callback) override
    {
        auto counting = [this, callback](const BleAdvertisement &a) {
            {
                std::lock_guard lock(m_mutex);
                ++m_heard[a.address];
            }
            callback(a);
        };
        BleCallResult last;
        do
            last = SimulatedBackend::watchAdvertisements(10, counting);
        while (last.ok && !heardAll());
        return last;
    }

private:
    bool heardAll()
    {
        std::lock_guard lock(m_mutex);
        if (m_heard.size() < devices().size())
            return false;
        for (int count : std::as_const(m_heard)) {
            if (count < 2)
                return false;
        }
        return true;
    }

    std::mutex m_mutex;
    QHash<quint64, int> m_heard;
};
