/*
 * Ties *.mcx files to the program for the current user by writing a MIME definition, icons, a
 * desktop entry and a default application. currentTargets collects the paths and install carries
 * out the steps, icons first, because the desktop entry may name an icon only once a PNG is in
 * place. The files are written through writeIfChanged, so a repeated run with nothing new leaves
 * them untouched. Its changed flags also decide which cache tools are started.
 */
#include "macrofileassociation.h"

#include "atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

const char *const kDefaultGroup = "[Default Applications]";

// A line break in a path would end its line in the desktop entry and let the rest be read as a key
// of its own. Characters beyond ASCII, such as umlauts, pass.
bool isPrintable(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// Backslash escapes of the desktop entry's string values.
QString escapeString(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return out;
}

} // namespace

void registerMacroFileAssociation()
{
    MacroFileAssociation::install(MacroFileAssociation::currentTargets(), true);
}

MacroFileAssociation::Targets MacroFileAssociation::currentTargets()
{
    Targets t;
    t.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    t.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    t.executablePath = QCoreApplication::applicationFilePath();
    // The icon compiled into the program; the copy beside the executable when it is not.
    const QString resource = QStringLiteral(":/res/UI_Icon.ico");
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/res/UI_Icon.ico");
    if (QFileInfo::exists(resource))
        t.iconSource = resource;
    else if (QFileInfo::exists(beside))
        t.iconSource = beside;
    // With neither file found iconSource stays empty, and install then writes an entry without an
    // Icon line.
    return t;
}

// The type name is written out here, in kMimeType and in the MimeType line of desktopEntry. The
// three must stay equal, or the file extension no longer leads to the program.
QByteArray MacroFileAssociation::mimeDefinition()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "  <mime-type type=\"application/x-merovan-macro\">\n"
                             "    <comment>Merovan Macro</comment>\n"
                             "    <glob pattern=\"*.mcx\"/>\n"
                             "  </mime-type>\n"
                             "</mime-info>\n");
}

// Escapes in two layers, because a reader first undoes the string escapes and then the quoting.
// The path /opt/a$b becomes /opt/a\$b for the quoting and "/opt/a\\$b" in the file; a single
// backslash ends up as four.
QString MacroFileAssociation::quotedExecArgument(const QString &argument)
{
    // Inside double quotes of an Exec value, these four are escaped with a backslash.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A percent sign starts a field code in an Exec line. Doubled, a folder named "100%f" stays
    // text and is not replaced by the opened file.
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return escapeString(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QByteArray MacroFileAssociation::desktopEntry(const QString &executablePath, const QString &iconName)
{
    if (executablePath.isEmpty() || !isPrintable(executablePath) || !isPrintable(iconName))
        return QByteArray();
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Merovan\n");
    // arg replaces numbered markers, so %f stays for the desktop to fill in with the file. The
    // single arg call does not scan the inserted path again.
    text += QStringLiteral("Exec=%1 %f\n").arg(quotedExecArgument(executablePath));
    if (!iconName.isEmpty())
        text += QStringLiteral("Icon=%1\n").arg(escapeString(iconName));
    // NoDisplay keeps the entry out of the menus while it can still open files.
    text += QStringLiteral("MimeType=application/x-merovan-macro;\n"
                           "Terminal=false\n"
                           "NoDisplay=true\n");
    return text.toUtf8();
}

// Walks through the lines and remembers whether the current group is the default one, so the same
// key under another group does not count. Spaces around "=" are accepted, and a key with an empty
// value is treated as no default.
bool MacroFileAssociation::hasDefaultApplication(const QByteArray &mimeapps)
{
    bool inGroup = false;
    const QList<QByteArray> lines = mimeapps.split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == kDefaultGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == kMimeType && !line.mid(eq + 1).trimmed().isEmpty())
            return true;
    }
    return false;
}

QByteArray MacroFileAssociation::withDefaultApplication(const QByteArray &mimeapps)
{
    if (hasDefaultApplication(mimeapps))
        return mimeapps;
    const QByteArray entry = QByteArray(kMimeType) + '=' + kDesktopFileName + ";\n";
    QList<QByteArray> lines = mimeapps.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == kDefaultGroup) {
            // join puts the line breaks back, so the entry goes in without its own.
            lines.insert(i + 1, entry.chopped(1));
            return lines.join('\n');
        }
    }
    // Without the group it is appended, set off by an empty line. "a=b" without a final line break
    // first gets one, then the empty line, then the group; empty input starts with the group
    // directly.
    QByteArray out = mimeapps;
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += '\n';
    if (!out.isEmpty())
        out += '\n';
    return out + kDefaultGroup + '\n' + entry;
}

// True means the content is in place, whether written now or found there. changed is set but never
// cleared, so the caller starts it at false and may pass one flag to several calls, as installIcon
// does.
bool MacroFileAssociation::writeIfChanged(const QString &path, const QByteArray &content, bool *changed)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (!AtomicFile::write(path, content))
        return false;
    *changed = true;
    return true;
}

bool MacroFileAssociation::installIcon(const QString &dataHome, const QString &iconSource, bool *changed)
{
    if (iconSource.isEmpty())
        return false;
    // Desktops on Linux show no .ico: every image of the source becomes a PNG of its size.
    QImageReader reader(iconSource);
    bool installed = false;
    QSet<int> done;
    // imageCount can be 0 when a format does not report a count; one read is tried even then. The
    // reader already stands at the first image, so the jump starts with index 1.
    for (int index = 0; index < std::max(1, reader.imageCount()); ++index) {
        if (index > 0 && !reader.jumpToImage(index))
            break;
        const QImage image = reader.read();
        // The theme folder is named after a square size, so other shapes are skipped. Of two
        // images with the same width the first is kept.
        if (image.isNull() || image.width() != image.height() || done.contains(image.width()))
            continue;
        done.insert(image.width());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            continue;
        // arg replaces both markers with the width: 48 gives icons/hicolor/48x48/apps/merovan.png.
        const QString path = dataHome + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(image.width())
                             + QLatin1String(kIconName) + QStringLiteral(".png");
        // The call stands left of ||, so later sizes are still written after one has succeeded.
        installed = writeIfChanged(path, png, changed) || installed;
    }
    return installed;
}

bool MacroFileAssociation::install(const Targets &targets, bool runTools)
{
    if (targets.dataHome.isEmpty())
        return false;
    bool iconChanged = false;
    const bool withIcon = installIcon(targets.dataHome, targets.iconSource, &iconChanged);
    const QByteArray desktop
        = desktopEntry(targets.executablePath, withIcon ? QString::fromLatin1(kIconName) : QString());
    // An executable path that cannot be written ends the work here, before the MIME definition and
    // the user's list are touched.
    if (desktop.isEmpty())
        return false;

    bool mimeChanged = false;
    bool desktopChanged = false;
    bool listChanged = false;
    const QString mimeFolder = targets.dataHome + QStringLiteral("/mime");
    const QString applications = targets.dataHome + QStringLiteral("/applications");
    writeIfChanged(mimeFolder + QStringLiteral("/packages/merovan-macro.xml"), mimeDefinition(), &mimeChanged);
    // Remembered because a default application must not point to a desktop entry that is not
    // there.
    const bool desktopWritten =
        writeIfChanged(applications + QLatin1Char('/') + QLatin1String(kDesktopFileName), desktop, &desktopChanged);

    // A default chosen by the user, in either list, is left alone.
    if (desktopWritten && !targets.configHome.isEmpty()) {
        // A missing list reads as empty, which counts as having no default; withDefaultApplication
        // then starts a new one.
        auto read = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QString userList = targets.configHome + QStringLiteral("/mimeapps.list");
        const QByteArray current = read(userList);
        if (!hasDefaultApplication(current)
            && !hasDefaultApplication(read(applications + QStringLiteral("/mimeapps.list"))))
            writeIfChanged(userList, withDefaultApplication(current), &listChanged);
    }

    if (runTools) {
        // Refreshing the caches must not hold up the start.
        const QString mimeTool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        // The tool expects the mime folder itself, the parent of packages. A tool that is not
        // installed is skipped, and the files written stay in place.
        if (mimeChanged && !mimeTool.isEmpty())
            QProcess::startDetached(mimeTool, {mimeFolder});
        const QString desktopTool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
        if (desktopChanged && !desktopTool.isEmpty())
            QProcess::startDetached(desktopTool, {applications});
    }
    return mimeChanged || desktopChanged || listChanged || iconChanged;
}
