#pragma once

#include "vek2transport.h"

#include <QByteArray>
#include <QString>

// The check after every exchange of a device workflow: true with the answer's payload
// in payload; otherwise error = step name, " failed:\n", the transport's error and,
// when the trace is not blank, "\n\nDetails:\n" and the trace.
bool checkStepResult(const Vek2Transport::Result &answer, const QString &stepName, QByteArray &payload,
                     QString &error);

// A command counts as carried out when it was acknowledged, and also when the device
// echoed it and the transport then gave up waiting or saw only that echo.
bool acceptedAfterEcho(const Vek2Transport::Result &result);
