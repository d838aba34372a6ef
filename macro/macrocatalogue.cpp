/*
 * Turns a constant table of commands into a list and a hash on first use and answers lookups from
 * them. Steps pass through applyChannelRule both when they become a map and when they are read
 * from one, so a device-wide or all-channel command ends up without a channel whatever was
 * supplied. Unknown ids aren't refused: lookup gives a default definition, the rule leaves the
 * step alone, and stepFromObject reports them through ok.
 */
#include "macrocatalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

namespace MacroCatalogue {

namespace {

// Holds plain C strings so that the table can be a compile-time constant; catalogue() converts
// each row to a CommandDefinition.
struct Row
{
    const char *id;
    const char *title;
    const char *category;
    qint32 page;
    bool onceForDevice;
    bool allChannelsOnly;
};

// Titles and categories are the source texts of their translations.
constexpr Row kRows[] = {
    {"transmit_parameters", QT_TRANSLATE_NOOP("MacroEditorDialog", "Transmit parameters"),
     QT_TRANSLATE_NOOP("MacroEditorDialog", "Parameters"), ParametersPage, false, false},
    {"receive_parameters", QT_TRANSLATE_NOOP("MacroEditorDialog", "Receive parameters"), "Parameters",
     NoParametersPage, false, false},
    {"receive_measurement", QT_TRANSLATE_NOOP("MacroEditorDialog", "Receive measurement"),
     QT_TRANSLATE_NOOP("MacroEditorDialog", "Measurement"), NoParametersPage, false, false},
    {"start_immediate", QT_TRANSLATE_NOOP("MacroEditorDialog", "Start new measurement"), "Measurement",
     NoParametersPage, false, true},
    {"start_later", QT_TRANSLATE_NOOP("MacroEditorDialog", "Start measurement later"), "Measurement", SchedulePage,
     false, true},
    {"vek_clock_set", QT_TRANSLATE_NOOP("MacroEditorDialog", "VEK Clock set"),
     QT_TRANSLATE_NOOP("MacroEditorDialog", "Device"), NoParametersPage, true, false},
    {"low_high_delete", QT_TRANSLATE_NOOP("MacroEditorDialog", "Low-High delete"), "Parameters", NoParametersPage,
     false, false},
    {"stop_saving", QT_TRANSLATE_NOOP("MacroEditorDialog", "Stop saving"), "Measurement", NoParametersPage, false,
     true},
    {"continue_saving", QT_TRANSLATE_NOOP("MacroEditorDialog", "Continue saving"), "Measurement", NoParametersPage,
     false, true},
    {"vek_on", QT_TRANSLATE_NOOP("MacroEditorDialog", "VEK on"), "Device", NoParametersPage, true, false},
    {"vek_off", QT_TRANSLATE_NOOP("MacroEditorDialog", "VEK off"), "Device", NoParametersPage, true, false},
    {"firmware_update", QT_TRANSLATE_NOOP("MacroEditorDialog", "Firmware Update"),
     QT_TRANSLATE_NOOP("MacroEditorDialog", "Firmware"), FirmwarePage, true, false},
};

// The runner names its steps from a table of its own.
constexpr const char *kRunnerTitles[][2] = {
    {"transmit_parameters", QT_TRANSLATE_NOOP("MainWindow", "Transmit parameters")},
    {"receive_parameters", QT_TRANSLATE_NOOP("MainWindow", "Receive parameters")},
    {"receive_measurement", QT_TRANSLATE_NOOP("MainWindow", "Receive measurement")},
    {"start_immediate", QT_TRANSLATE_NOOP("MainWindow", "Start new measurement")},
    {"start_later", QT_TRANSLATE_NOOP("MainWindow", "Start measurement later")},
    {"vek_clock_set", QT_TRANSLATE_NOOP("MainWindow", "VEK Clock set")},
    {"low_high_delete", QT_TRANSLATE_NOOP("MainWindow", "Low-High delete")},
    {"stop_saving", QT_TRANSLATE_NOOP("MainWindow", "Stop saving")},
    {"continue_saving", QT_TRANSLATE_NOOP("MainWindow", "Continue saving")},
    {"vek_on", QT_TRANSLATE_NOOP("MainWindow", "VEK on")},
    {"vek_off", QT_TRANSLATE_NOOP("MainWindow", "VEK off")},
    {"firmware_update", QT_TRANSLATE_NOOP("MainWindow", "Firmware Update")},
};

// The same definitions twice: the list keeps the order of kRows, the hash finds one by id. Neither
// changes once built.
struct Catalogue
{
    QList<CommandDefinition> list;
    QHash<QString, CommandDefinition> byId;
};

const Catalogue &catalogue()
{
    // Built by the first call and kept until the program ends, so the reference that commands()
    // hands out stays valid.
    static const Catalogue c = [] {
        Catalogue built;
        for (const Row &row : kRows) {
            CommandDefinition def;
            def.id = QString::fromLatin1(row.id);
            def.title = QString::fromLatin1(row.title);
            def.category = QString::fromLatin1(row.category);
            def.settingsPage = row.page;
            def.onceForDevice = row.onceForDevice;
            def.allChannelsOnly = row.allChannelsOnly;
            built.list.append(def);
            // Ids must be unique in kRows: for a repeated one the list would hold both rows, but
            // the hash only the later.
            built.byId.insert(def.id, def);
        }
        return built;
    }();
    return c;
}

} // namespace

const QList<CommandDefinition> &commands()
{
    return catalogue().list;
}

CommandDefinition lookup(const QString &id)
{
    return catalogue().byId.value(id);
}

bool contains(const QString &id)
{
    return catalogue().byId.contains(id);
}

QString commandTitle(const QString &id)
{
    const CommandDefinition def = lookup(id);
    // An empty id marks the default definition that lookup returns for an unknown id; its title is
    // empty as well.
    if (def.id.isEmpty())
        return def.title;
    // The stored title is the untranslated source text. Translating it at each call lets a change
    // of language take effect without rebuilding the catalogue.
    return QCoreApplication::translate("MacroEditorDialog", def.title.toUtf8().constData());
}

QString categoryTitle(const QString &category)
{
    // These must match the category texts in kRows; a category added only there would be shown
    // untranslated.
    static const char *const kCategories[] = {"Parameters", "Measurement", "Device", "Firmware"};
    for (const char *known : kCategories) {
        if (category == QLatin1String(known))
            return QCoreApplication::translate("MacroEditorDialog", known);
    }
    return category;
}

QString runnerStepTitle(const QString &id)
{
    // The table has to be extended together with kRows, or a new command would appear in the
    // runner under its raw id.
    for (const auto &row : kRunnerTitles) {
        if (id == QLatin1String(row[0]))
            return QCoreApplication::translate("MainWindow", row[1]);
    }
    return id;
}

void applyChannelRule(MacroStep &step)
{
    // Both catalogue() calls return the same object, so the iterators can be compared. A step with
    // an unknown id keeps its channel settings.
    const auto it = catalogue().byId.constFind(step.commandId);
    if (it == catalogue().byId.constEnd())
        return;
    // Example: a start_later step for channel "2" becomes an all-channels step with a null
    // channel, while a receive_parameters step stays on "2".
    if (it->onceForDevice || it->allChannelsOnly) {
        step.allChannels = true;
        step.channel = QString();
    }
}

QVariantMap stepToObject(const MacroStep &step)
{
    // The rule is applied to a copy, so the caller's step doesn't change. The step's numeric id
    // isn't put into the map; a step read back has id 0.
    MacroStep copy = step;
    applyChannelRule(copy);
    // An empty channel of an all-channel step is stored as a null text.
    if (copy.allChannels && copy.channel.isEmpty())
        copy.channel = QString();
    QVariantMap map;
    map.insert(QStringLiteral("commandId"), copy.commandId);
    map.insert(QStringLiteral("allChannels"), copy.allChannels);
    map.insert(QStringLiteral("channel"), copy.channel);
    map.insert(QStringLiteral("params"), copy.params);
    return map;
}

MacroStep stepFromObject(const QVariantMap &map, bool *ok)
{
    MacroStep step;
    step.commandId = map.value(QStringLiteral("commandId")).toString();
    const auto all = map.constFind(QStringLiteral("allChannels"));
    // A map without this key means all channels, the same default as in MacroStep.
    step.allChannels = all == map.constEnd() ? true : all->toBool();
    step.channel = map.value(QStringLiteral("channel")).toString();
    const QVariant params = map.value(QStringLiteral("params"));
    // Anything other than a map is ignored and leaves the parameters empty.
    if (params.metaType().id() == QMetaType::QVariantMap)
        step.params = params.toMap();
    // Needs commandId to be set already, and comes after the channel is read so that it can clear
    // it.
    applyChannelRule(step);
    // The step is returned filled in even when its command is unknown; callers have to look at ok
    // before using it.
    if (ok)
        *ok = contains(step.commandId);
    return step;
}

QString scheduleText(const QDateTime &localTime)
{
    // A time in another zone is converted first. The text itself carries no zone or offset, so it
    // has to be read back as local time.
    return localTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

MacroStep newStep(const QString &commandId, const QDateTime &now)
{
    MacroStep step;
    step.commandId = commandId;
    step.allChannels = true;
    // The schedule entries are added for any command, not just those with a schedule page. With
    // all channels already set, applyChannelRule would change nothing here.
    step.params.insert(QStringLiteral("start"), scheduleText(now));
    step.params.insert(QStringLiteral("stop"), scheduleText(now.addSecs(3600)));
    step.params.insert(QStringLiteral("repeat"), qint32(0));
    return step;
}

} // namespace MacroCatalogue
