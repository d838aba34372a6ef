#pragma once

#include <QString>

// Outcome of one mailbox connection test.
struct ConnectionTestResult
{
    bool success = false;
    QString message;
};
