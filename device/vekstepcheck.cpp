/*
 * Judges transport results for the workflows; checkStepResult writes payload only on success and
 * error only on failure.
 */
#include "vekstepcheck.h"

bool checkStepResult(const Vek2Transport::Result &answer, const QString &stepName, QByteArray &payload,
                     QString &error)
{
    if (answer.ok) {
        payload = answer.payload;
        return true;
    }
    error = stepName + QStringLiteral(" failed:\n") + answer.error;
    if (!answer.log.trimmed().isEmpty())
        error += QStringLiteral("\n\nDetails:\n") + answer.log;
    return false;
}

bool acceptedAfterEcho(const Vek2Transport::Result &result)
{
    using Outcome = Vek2Transport::Outcome;
    if (result.ok)
        return true;
    // The echo alone isn't enough: any other failed outcome stays a failure even after an echo.
    return result.echoSeen && (result.outcome == Outcome::TimedOut || result.outcome == Outcome::EchoOnly);
}
