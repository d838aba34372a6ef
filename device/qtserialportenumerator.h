#pragma once

#include "serialportenumerator.h"

// The ports that QSerialPortInfo finds.
class QtSerialPortEnumerator : public SerialPortEnumerator
{
public:
    QList<SerialPortEntry> availablePorts() const override;
};
