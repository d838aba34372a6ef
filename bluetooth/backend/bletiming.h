#pragma once

// Every wait, pause and timeout of the Bluetooth operations, in milliseconds. The defaults are
// the operations' own values; tests pass shorter ones.

struct BleTiming
{
    // Listening for advertisements.
    int panelScanMs = 2500;
    int connectScanMs = 700;
    int pairScanMs = 1200;
    int diagnosticScanMs = 1200;
    int minimumScanMs = 500;
    int nameLookupMs = 3000;

    // Opening a device.
    int deviceOpenMs = 15000;
    int findAllMs = 3000;
    int deviceWatcherMs = 5000;
    int accessRequestMs = 10000;
    int deviceInformationMs = 10000;

    // Pairing.
    int unpairMs = 15000;
    int unpairPauseMs = 400;
    int pairAttemptMs = 60000;

    // Session.
    int sessionServicesMs = 15000;
    int serviceAccessMs = 5000;
    int sessionCharacteristicsMs = 10000;
    int uncachedRetryPauseMs = 120;
    int subscribeMs = 5000;
    int pendingSubscribePauseMs = 150;
    int setupPauseMs = 160;
    int writeMs = 5000;
    int unsubscribeMs = 3000;
    int sendPauseMs = 50;
    int keepaliveIdleMs = 4000;
    int stopPauseMs = 30;
    int commandPauseMs = 2000;
    int handshakeMs = 8000;

    // One-shot transactions: the answer timeouts of the ready-made uses, and the pauses after
    // the set-up writes and after each preflight answer.
    int transactionMs = 8000;
    int rcScreenMs = 15000;
    int gpsMs = 5000;
    int uartTestMs = 3000;
    int transactionPauseMs = 50;

    // Inspection and the diagnostic connect.
    int inspectServicesMs = 20000;
    int inspectCharacteristicsMs = 15000;
    int readMs = 10000;
    int clientConfigurationMs = 10000;
    int listenPollMs = 500;
    int listenPolls = 60;

    // A wait of `timeoutMs` looks at the operation in steps of this length.
    int pollStepMs = 100;

    // How long a wait of `timeoutMs` really lasts: whole poll steps, at least one.
    int effectiveWaitMs(int timeoutMs) const
    {
        if (timeoutMs < 2 * pollStepMs)
            return pollStepMs;
        return (timeoutMs / pollStepMs) * pollStepMs;
    }
};
