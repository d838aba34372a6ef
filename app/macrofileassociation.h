#pragma once

#include <QString>

// Registers the .mcx association for the current user. Silent on failure.
void registerMacroFileAssociation();

// The XDG files behind the association: a MIME type for *.mcx, a desktop entry that opens the
// file with the executable, and a default application when the user has none yet.
class MacroFileAssociation
{
public:
    static constexpr const char *kMimeType = "application/x-merovan-macro";
    static constexpr const char *kDesktopFileName = "merovan.desktop";

    struct Targets
    {
        QString dataHome;   // $XDG_DATA_HOME
        QString configHome; // $XDG_CONFIG_HOME
        QString executablePath;
        QString iconSource; // an image file Qt reads (the program's icon); empty: no icon
    };

    // The icon's name in the icon theme and in the desktop entry.
    static constexpr const char *kIconName = "merovan";

    // The targets of the running program.
    static Targets currentTargets();
    // Writes what differs; true when any file changed. Runs the cache tools after a change when asked.
    static bool install(const Targets &targets, bool runTools);

    static QByteArray mimeDefinition();
    // Empty when the executable path cannot be written into a desktop entry.
    // iconName is a name of the icon theme; empty: no icon.
    static QByteArray desktopEntry(const QString &executablePath, const QString &iconName);
    // The icon as PNG files of the hicolor theme below dataHome, one per size the source holds
    // (icons/hicolor/<n>x<n>/apps/merovan.png). True when at least one file is in place.
    static bool installIcon(const QString &dataHome, const QString &iconSource, bool *changed);
    // A quoted argument of an Exec line, escaped for the desktop entry's string type.
    static QString quotedExecArgument(const QString &argument);
    // mimeapps.list content with our default added when none is set; unchanged text otherwise.
    static QByteArray withDefaultApplication(const QByteArray &mimeapps);
    static bool hasDefaultApplication(const QByteArray &mimeapps);

private:
    static bool writeIfChanged(const QString &path, const QByteArray &content, bool *changed);
};
