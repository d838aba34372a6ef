/*
 * Holds the fixed knowledge about the parameter table's rows: captions, groups, editability and
 * settings keys, all addressed by row id. kRows is the source for captions and for the visibility
 * keys, while the group lists give the default order. The user's order and visibility are read
 * from the main settings store on each call, so a changed setting takes effect at the next query.
 * The constant lists are built once, on first use, and handed out by reference.
 */
#include "measurementtableconfig.h"

#include "mainsettings.h"

#include <QCoreApplication>

namespace {

// The caption is the untranslated source text and doubles as the translation lookup key. The
// switch name becomes part of a settings key, so renaming it detaches the value users have already
// stored.
struct RowInfo
{
    int id;
    const char *caption;
    const char *switchName;
};

// In id order; 23 has no row.
const RowInfo kRows[] = {
    {0, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Average factor"), "AverageFactor"},
    {1, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Calibration date"), "CalibrationDate"},
    {2, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Channel code"), "ChannelCode"},
    {3, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Channel name"), "ChannelName"},
    {4, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Channel state"), "ChannelState"},
    {5, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Date/Time"), "DateTime"},
    {6, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Resolution[%]"), "ResolutionPercent"},
    {7, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Measurement place number"), "MeasurementPlaceNumber"},
    {8, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Measurement place name"), "MeasurementPlaceName"},
    {9, QT_TRANSLATE_NOOP("MeasurementTableConfig", "VEK Firmware"), "VekFirmware"},
    {10, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Power failure"), "PowerFailure"},
    {11, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Lower alarm limit [mbar]"), "LowerAlarmLimit"},
    {12, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Alarm below time"), "AlarmBelowTime"},
    {13, QT_TRANSLATE_NOOP("MeasurementTableConfig", "F.Nr. Evaluation unit"), "FnrEvaluationUnit"},
    {14, QT_TRANSLATE_NOOP("MeasurementTableConfig", "F.Nr.Sensor"), "FnrSensor"},
    {15, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Maximum time"), "MaximumTime"},
    {16, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Store within limits"), "StoreWithinLimits"},
    {17, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Measuring rate"), "MeasuringRate"},
    {18, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Storage mode"), "StorageMode"},
    {19, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Measuring range"), "MeasuringRange"},
    {20, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Start measurement"), "StartMeasurement"},
    {21, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Remaining memory"), "RemainingMemory"},
    {22, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Minimum time"), "MinimumTime"},
    {24, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Upper target limit [mbar]"), "UpperTargetLimit"},
    {25, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Lower target limit [mbar]"), "LowerTargetLimit"},
    {26, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Resolution"), "Resolution"},
    {27, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Maximum"), "Maximum"},
    {28, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Minimum"), "Minimum"},
    {29, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Upper alarm limit [mbar]"), "UpperAlarmLimit"},
    {30, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Alarm over time"), "AlarmOverTime"},
    {31, QT_TRANSLATE_NOOP("MeasurementTableConfig", "Number of values"), "NumberOfValues"},
};

// QT_TRANSLATE_NOOP only marks the literals for the translation tools; the lookup happens in
// comboDisplayText. A new state or choice word used by channelDisplayValues has to be added here
// to be translated.
const char *const kChoiceWords[] = {
    QT_TRANSLATE_NOOP("MeasurementTableConfig", "No"),       QT_TRANSLATE_NOOP("MeasurementTableConfig", "Yes"),
    QT_TRANSLATE_NOOP("MeasurementTableConfig", "Off"),      QT_TRANSLATE_NOOP("MeasurementTableConfig", "On"),
    QT_TRANSLATE_NOOP("MeasurementTableConfig", "Standard"), QT_TRANSLATE_NOOP("MeasurementTableConfig", "Rolling"),
    QT_TRANSLATE_NOOP("MeasurementTableConfig", "Measure"),  QT_TRANSLATE_NOOP("MeasurementTableConfig", "Stop"),
    QT_TRANSLATE_NOOP("MeasurementTableConfig", "Powersave"),
};

// Searches by id because position and id part after the gap: id 24 sits at index 23. Null for an
// id without a row.
const RowInfo *rowInfo(int row)
{
    for (const RowInfo &info : kRows) {
        if (info.id == row)
            return &info;
    }
    return nullptr;
}

} // namespace

// The order inside each list is the default display order. The three lists share no id and
// together hold 31 ids, 0 to 31 without 23, so a new row has to be added to one of them as well as
// to kRows.
const QList<int> &MeasurementTableConfig::defaultRowsForGroup(int group)
{
    static const QList<int> stateGlobal{5, 9, 10, 13};
    static const QList<int> parameters{7, 8, 2, 3, 17, 0, 6, 29, 11, 24, 25, 18, 16};
    static const QList<int> stateChannel{19, 26, 4, 20, 31, 21, 30, 12, 27, 15, 28, 22, 1, 14};
    static const QList<int> none;
    switch (group) {
    case StateGlobal:
        return stateGlobal;
    case Parameters:
        return parameters;
    case StateChannel:
        return stateChannel;
    // A static empty list, so that the returned reference stays valid for an unknown group too.
    default:
        return none;
    }
}

const QList<int> &MeasurementTableConfig::defaultRows()
{
    // Parameters come first, then the global state, then the channel state. The result starts 7,
    // 8, 2 and ends 1, 14.
    static const QList<int> rows = defaultRowsForGroup(Parameters) + defaultRowsForGroup(StateGlobal)
                                   + defaultRowsForGroup(StateChannel);
    return rows;
}

const QSet<int> &MeasurementTableConfig::editableRows()
{
    // These are the ids of the Parameters group except 18.
    static const QSet<int> rows{0, 2, 3, 6, 7, 8, 11, 16, 17, 24, 25, 29};
    return rows;
}

const QList<int> &MeasurementTableConfig::comboRows()
{
    static const QList<int> rows{16, 18};
    return rows;
}

const QList<VisibilitySetting> &MeasurementTableConfig::visibilitySettings()
{
    // Built once from kRows, so a row added there gets its switch without further code. Row 0
    // yields the key "Switches/swAverageFactor".
    static const QList<VisibilitySetting> settings = [] {
        QList<VisibilitySetting> list;
        for (const RowInfo &info : kRows)
            list.append({QByteArray("Switches/sw") + info.switchName, info.id});
        return list;
    }();
    return settings;
}

QList<int> MeasurementTableConfig::orderedRows()
{
    // A missing setting gives an empty list, and the result is then exactly the default order.
    const QStringList stored = mainSettingsStore().value(QStringLiteral("ParametersDisplay/Order")).toStringList();
    QList<int> result;
    result.reserve(32);
    QSet<int> taken;
    for (const QString &text : stored) {
        bool ok = false;
        const int id = text.toInt(&ok, 10);
        // Skips text that is not a number, ids out of range and repeats, so a damaged setting
        // cannot list a row twice. A stored "5", "x", "5", "40", "9" leaves 5 and 9.
        if (!ok || id < 0 || id > 31 || taken.contains(id))
            continue;
        result.append(id);
        taken.insert(id);
    }
    // Default rows absent from the stored order follow at the end, so a row added later still
    // appears for users with an older setting. After 5 and 9 this continues with 7, 8, 2 and so
    // on.
    for (int id : defaultRows()) {
        if (!taken.contains(id))
            result.append(id);
    }
    return result;
}

bool MeasurementTableConfig::isEditableRow(int row)
{
    return editableRows().contains(row);
}

QString MeasurementTableConfig::parameterName(int row)
{
    const RowInfo *info = rowInfo(row);
    if (!info)
        return QString();
    // Translated on each call instead of being kept, so the caption follows the translators
    // installed at that moment.
    return QCoreApplication::translate("MeasurementTableConfig", info->caption);
}

QString MeasurementTableConfig::comboDisplayText(const QString &value)
{
    // The match is exact and case-sensitive. Other text, such as a number shown for an unknown
    // code, passes through unchanged.
    for (const char *word : kChoiceWords) {
        if (value == QLatin1String(word))
            return QCoreApplication::translate("MeasurementTableConfig", word);
    }
    return value;
}

// Empty for an id without a switch, which isRowVisible takes to mean that the row cannot be
// hidden.
QString MeasurementTableConfig::switchKey(int row)
{
    for (const VisibilitySetting &setting : visibilitySettings()) {
        if (setting.row == row)
            return QString::fromLatin1(setting.key);
    }
    return QString();
}

bool MeasurementTableConfig::isRowVisible(int row)
{
    const QString key = switchKey(row);
    if (key.isEmpty())
        return true;
    // A switch that was never stored counts as on, so rows are visible until the setting says
    // otherwise.
    return mainSettingsStore().value(key, true).toBool();
}
