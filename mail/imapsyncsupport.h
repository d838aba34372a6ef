#pragma once

// Internal to the mail library and its tests: the pieces of a mail run that need no server.

#include "filenames.h"
#include "mailaccountsettings.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The first problem of the account for connecting, empty when there is none.
QString validateAccountSettings(const MailAccountSettings &settings);

// name with every character that cannot stand in a file name replaced by "_".
using FileNames::sanitizedFileName;

// The file name an attachment is saved under: folder part dropped, empty base "attachment",
// empty suffix "vek", both sanitized, leading dots of the base as "_" (never a hidden file), at
// most maxFileNameBytes bytes of UTF-8 with the suffix kept.
constexpr int maxFileNameBytes = 200;
QString attachmentTargetName(const QString &attachmentName);

// text as an IMAP quoted string: backslashes doubled, double quotes escaped, in double quotes.
QString imapQuoted(QString text);

// The UIDVALIDITY of a SELECT response, 0 when it holds none.
quint64 parseUidValidity(const QByteArray &selectResponse);
