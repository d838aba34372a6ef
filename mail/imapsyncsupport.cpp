/*
 * Does the string work of a mail run: refusing unusable accounts, escaping LOGIN arguments,
 * reading UIDVALIDITY from a SELECT answer and making a bounded file name from an attachment's
 * name. The functions share no state, but one order matters: the settings must pass
 * validateAccountSettings before imapQuoted is used on them, because quoting leaves line breaks as
 * they are.
 */
#include "imapsyncsupport.h"

#include <QRegularExpression>

namespace {
bool holdsLineBreakOrNul(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    }
    return false;
}
} // namespace

QString validateAccountSettings(const MailAccountSettings &settings)
{
    // The password is not trimmed, so one made of spaces counts as given.
    if (settings.login.trimmed().isEmpty() || settings.password.isEmpty() || settings.host.trimmed().isEmpty())
        return QStringLiteral("Login, password and host are required.");
    // Either would end the LOGIN line early and let the rest run as a command of its own.
    if (holdsLineBreakOrNul(settings.login) || holdsLineBreakOrNul(settings.password))
        return QStringLiteral("Login and password must not contain line breaks or NUL characters.");
    if (settings.port < 1)
        return QStringLiteral("Incoming port is invalid.");
    return {};
}

namespace {
// text cut at a character boundary to at most bytes bytes of UTF-8.
QString cutToUtf8Bytes(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char16_t u = text.at(i).unicode();
        // A surrogate pair is one character of 4 bytes and is never split. A lone surrogate counts
        // as 3, the size of the replacement character toUtf8 writes for it.
        const qsizetype width = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        // With a limit of 4, "aéé" stops at "aé": 1 + 2 bytes are used and 2 more would make 5.
        if (used + width > bytes)
            break;
        used += width;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}
} // namespace

QString attachmentTargetName(const QString &attachmentName)
{
    const QString fileName = attachmentName.mid(attachmentName.lastIndexOf(QLatin1Char('/')) + 1);
    // The last dot divides the name: "a.b.vek" gives "a.b" and "vek", ".vek" ends up as
    // "attachment.vek", and "data" as "data.vek".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString base = dot < 0 ? fileName : fileName.left(dot);
    QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("attachment");
    if (suffix.isEmpty())
        suffix = QStringLiteral("vek");
    base = sanitizedFileName(base);
    suffix = sanitizedFileName(suffix);
    // A leading dot would hide the staged file from every listing of the folder.
    for (qsizetype i = 0; i < base.size() && base.at(i) == QLatin1Char('.'); ++i)
        base[i] = QLatin1Char('_');

    const qsizetype suffixBytes = suffix.toUtf8().size();
    if (suffixBytes > maxFileNameBytes / 2)
        suffix = cutToUtf8Bytes(suffix, maxFileNameBytes / 2);
    // The suffix is measured again because it may just have been cut. Beside "vek" the base may
    // take 200 - 1 - 3 = 196 bytes.
    if (base.toUtf8().size() + 1 + suffix.toUtf8().size() > maxFileNameBytes)
        base = cutToUtf8Bytes(base, maxFileNameBytes - 1 - suffix.toUtf8().size());
    return base + QLatin1Char('.') + suffix;
}

QString imapQuoted(QString text)
{
    // Backslashes go first; otherwise the ones added before quotes would be doubled too.
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    text.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

quint64 parseUidValidity(const QByteArray &selectResponse)
{
    static const QRegularExpression pattern(QStringLiteral("^\\* OK \\[UIDVALIDITY (\\d{1,20})\\]"),
                                            QRegularExpression::MultilineOption
                                                | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(selectResponse));
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    // Twenty digits can exceed 64 bits; the conversion then fails and the answer counts as holding
    // no UIDVALIDITY.
    const quint64 value = match.captured(1).toULongLong(&ok);
    return ok ? value : 0;
}
