#pragma once

// The twelve device commands a macro step can name, the in-memory step record, and the step
// map in which steps are stored in macro files and handed to the runner.

#include <QList>
#include <QString>
#include <QVariantMap>

namespace MacroCatalogue {

struct CommandDefinition
{
    QString id;
    QString title;
    QString category;
    qint32 settingsPage = 1;
    bool onceForDevice = false;
    bool allChannelsOnly = false;
};

struct MacroStep
{
    qint32 id = 0;
    QString commandId;
    bool allChannels = true;
    QString channel;
    QVariantMap params;
};

// Settings panel pages.
enum SettingsPage : qint32 {
    NoStepPage = 0,
    NoParametersPage = 1,
    ParametersPage = 2,
    SchedulePage = 3,
    FirmwarePage = 4,
};

// The catalogue in its order (the order of the editor's command tree).
const QList<CommandDefinition> &commands();
// A copy of the definition with exactly this id; the default definition for any other text.
CommandDefinition lookup(const QString &id);
bool contains(const QString &id);

// Translated title of a catalogue command (context MacroEditorDialog); empty for other ids.
QString commandTitle(const QString &id);
// Translated category name; any other text unchanged.
QString categoryTitle(const QString &category);
// The runner's name of a step (context MainWindow); an unknown id as itself.
QString runnerStepTitle(const QString &id);

// Device-wide and all-channel commands never carry a channel.
void applyChannelRule(MacroStep &step);

QVariantMap stepToObject(const MacroStep &step);
MacroStep stepFromObject(const QVariantMap &map, bool *ok = nullptr);

// A step as added from the catalogue: all channels, start now, stop in an hour, no repeat.
MacroStep newStep(const QString &commandId, const QDateTime &now);

// The form of start and stop in a step's parameters.
QString scheduleText(const QDateTime &localTime);

} // namespace MacroCatalogue
