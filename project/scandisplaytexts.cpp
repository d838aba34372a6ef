/*
 * Makes the labels of channel folders and measurement files. channelText joins the code in the
 * folder name with the names found in the parameter headers, which come from the current
 * ScanFileSource or, without one, from the disk through ImportVek. measurementText relies on the
 * constructor having split the translated text, so that a file's label needs only a few appends;
 * fill serves the texts that could not be split.
 */
#include "scandisplaytexts.h"

#include "importvek.h"
#include "projecttreemanager.h"
#include "scanfilesource.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool readParameterHeader(const QString &path, GSM_READ_DATA &record)
{
    if (const ScanFileSource *source = ScanFileSource::current())
        return source->readHeader(path, record);
    ImportVek reader;
    return reader.LoadHeader(path, record);
}

} // namespace

QString ScanDisplayTexts::channelText(const QString &folderName, const DirectoryLister::Listing &listing)
{
    static const QRegularExpression codePattern(QStringLiteral("^Channel\\s+(\\d+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression namePattern(QStringLiteral("^Channel\\s+\\d+\\s*\\((.*)\\)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch codeMatch = codePattern.match(folderName);
    // "channel 12 (A)" gives the code "12"; a folder name without a number after "Channel" shows
    // "?".
    const QString code = codeMatch.hasMatch() ? codeMatch.captured(1) : QStringLiteral("?");

    QStringList names;
    for (const DirectoryLister::Entry &param : listing.paramFiles) {
        GSM_READ_DATA record;
        // The record is cleared before each read, so a header starts from no earlier values.
        record.clear();
        if (!readParameterHeader(param.path, record))
            continue;
        const QString name = record.channelParameters.channelName();
        // Files that name the same channel in different case add one name, in the spelling met
        // first.
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    // The folder name is only asked when no header gave a name. The pattern is greedy up to the
    // closing bracket at the end, so "Channel 3 (A (B))" gives "A (B)".
    if (names.isEmpty()) {
        const QRegularExpressionMatch nameMatch = namePattern.match(folderName);
        if (nameMatch.hasMatch()) {
            const QString name = nameMatch.captured(1).trimmed();
            if (!name.isEmpty())
                names.append(name);
        }
    }
    // Both values go into one arg call, so a "%1" or "%2" inside a channel name is not replaced in
    // turn.
    return ProjectTreeManager::tr("Channel %1 (%2)").arg(code, names.join(QStringLiteral(", ")));
}

ScanDisplayTexts::ScanDisplayTexts()
    : m_text(ProjectTreeManager::tr("Data - %1"))
{
    const qsizetype at = m_text.indexOf(QLatin1String("%1"));
    // A second percent sign could be another place holder that a plain split would leave standing,
    // so such a text is left to QString::arg. "Data - %1" splits at 7 into "Data - " and an empty
    // end.
    if (at >= 0 && m_text.count(QLatin1Char('%')) == 1) {
        m_before = m_text.left(at);
        m_after = m_text.mid(at + 2);
        m_split = true;
    }
}

QString ScanDisplayTexts::fill(const QString &shown) const
{
    return m_split ? m_before + shown + m_after : QString(m_text).arg(shown);
}

// The file name without its extension; "Data - " and a valid time stamp are shown as
// "Data - dd/MM/yyyy hh:mm:ss", followed by what a merge or a unique name added ("_Merged").
QString ScanDisplayTexts::measurementText(const DirectoryLister::Entry &file) const
{
    const QStringView fileName = file.name();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QStringView base = dot < 0 ? fileName : fileName.left(dot);
    constexpr qsizetype prefixSize = 7; // "Data - "
    // The stamp's sort key is there when the name starts with a valid one.
    if (file.stamp >= 0 && base.size() >= prefixSize + 19
        && (base.size() == prefixSize + 19 || base.at(prefixSize + 19) == QLatin1Char('_'))) {
        // The base is exactly 26 characters long here or has an underscore as its 27th, so any
        // added ending such as "_Merged" is carried along with the stamp.
        const QStringView stamp = base.mid(prefixSize);
        // "dd/MM/yyyy hh:mm:ss": the same digits, other separators, written in one go.
        QString shown;
        if (m_split) {
            shown.reserve(m_before.size() + stamp.size() + m_after.size());
            shown.append(m_before);
        }
        // The separators are placed relative to the stamp's start: after "Data - " it is 7, so the
        // slashes go to 9 and 12, the space to 17 and the colons to 20 and 23. In the unsplit case
        // it is 0.
        const qsizetype at = shown.size();
        shown.append(stamp);
        shown[at + 2] = shown[at + 5] = QLatin1Char('/');
        shown[at + 10] = QLatin1Char(' ');
        shown[at + 13] = shown[at + 16] = QLatin1Char(':');
        if (!m_split)
            return fill(shown);
        shown.append(m_after);
        return shown;
    }
    return base.toString();
}
