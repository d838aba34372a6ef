#pragma once

#include "filestamp.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// The colour map file, colors.json: folder key -> curve colour of the folder's measurement files.
class ColorMap
{
public:
    ColorMap() = delete;

    // colors.json in the per-user data folder.
    static QString filePath();
    // Empty when missing, unreadable or not an object; bad colour texts give invalid colours.
    static QMap<QString, QColor> load(const QString &path = filePath());
    // Indented "#rrggbb" values through a save file; false with *error on failure.
    static bool save(const QMap<QString, QColor> &colors, QString *error = nullptr,
                     const QString &path = filePath());

    // What tells one state of the file from another: a write replaces the file, so its
    // identity changes with every save.
    using FileStamp = ::FileStamp;
    static FileStamp stamp(const QString &path = filePath()) { return FileStamp::of(path); }

    // The colour derived from a folder key; the same key gives the same colour on every run.
    static QColor generateColor(const QString &folderKey);
    // The colours new folders draw from: well apart from one another on screen and on paper.
    static const QList<QColor> &palette();
    // The palette colour farthest from the used ones (its nearest used colour is the farthest
    // away); among equally far ones, and when nothing is used, the one nearest the key's
    // generated colour.
    static QColor farthestColor(const QList<QColor> &used, const QString &folderKey);
    // The same over colours already in L*a*b*, for callers that add one colour after another.
    struct Lab
    {
        double l = 0.0;
        double a = 0.0;
        double b = 0.0;
    };
    static Lab toLab(const QColor &colour);
    static QColor farthestColor(const QList<Lab> &used, const QString &folderKey);
    // The same choice for a caller that adds one colour after another: each palette colour's
    // distance to its nearest used colour is kept up, so a choice costs the palette's size,
    // however many colours are in use.
    class Spread
    {
    public:
        Spread();
        void use(const Lab &colour);
        QColor farthest(const QString &folderKey) const;

    private:
        QList<double> m_gaps; // per palette colour
    };
    // Contrast ratio of a colour against white (1 to 21, as for text on a page).
    static double contrastOnWhite(const QColor &colour);
    // How far apart two colours look (CIE 1976 distance in L*a*b*).
    static double distance(const QColor &a, const QColor &b);

    // What merges changed in a map since it was last written.
    struct Changes
    {
        QMap<QString, QColor> added;
        QSet<QString> removed;
    };
    // Adds the new colours that colors lacks and drops the keys of projectKey's project
    // whose files or folders are gone (found without regard to case). True when changed;
    // the changes are also noted in *changes.
    static bool mergeAndPrune(QMap<QString, QColor> &colors, const QString &projectKey,
                              const QMap<QString, QColor> &newColors, const QSet<QString> &seenFiles,
                              const QSet<QString> &seenFolders = {}, Changes *changes = nullptr);
    // Makes noted changes again over colors, a newer state of the file: an added colour only
    // where colors has none (a stored colour wins), a removed key goes.
    static void reapply(QMap<QString, QColor> &colors, const Changes &changes);
};
