#pragma once

#include <QString>
#include <QtGlobal>

// The mail account and polling settings; every mail task works on its own copy.
struct MailAccountSettings
{
    enum SecurityMode { SecurityTls = 0, SecurityStartTls = 1 };
    static constexpr int kTlsPort = 993;
    static constexpr int kStartTlsPort = 143;
    static constexpr int kDefaultIntervalSeconds = 300;

    QString login;
    QString password;
    QString host;
    int port = kTlsPort;
    int securityMode = SecurityTls;
    QString downloadDirectory;
    bool autoSyncEnabled = false;
    int autoSyncIntervalSeconds = kDefaultIntervalSeconds;
    quint64 lastSeenUid = 0;
    // UIDVALIDITY of INBOX when lastSeenUid was stored; 0 when not known.
    quint64 uidValidity = 0;

    // The security mode and the port that goes with it: STARTTLS only for exactly that mode.
    void setSecurityMode(int mode)
    {
        securityMode = mode == SecurityStartTls ? SecurityStartTls : SecurityTls;
        port = securityMode == SecurityStartTls ? kStartTlsPort : kTlsPort;
    }
};
