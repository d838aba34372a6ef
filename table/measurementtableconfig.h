#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// Settings key of one row's display switch.
struct VisibilitySetting
{
    QByteArray key;
    int row = -1;
};

// The rows of the parameter table: ids 0 to 31 (23 unused), captions, groups, default order,
// display switches, editable rows and the rows with a fixed choice. Static members only.
class MeasurementTableConfig
{
public:
    MeasurementTableConfig() = delete;

    enum Group { StateGlobal = 0, Parameters = 1, StateChannel = 2 };

    // The user's order from "ParametersDisplay/Order", then the remaining default ids.
    static QList<int> orderedRows();
    static bool isEditableRow(int row);
    // Translated caption; null for 23 and for ids outside 0 to 31.
    static QString parameterName(int row);
    // Translated display word of a stored English choice or state word; others unchanged.
    static QString comboDisplayText(const QString &value);
    static const QList<int> &defaultRows();
    static const QSet<int> &editableRows();
    static const QList<int> &comboRows();
    static const QList<int> &defaultRowsForGroup(int group);
    static const QList<VisibilitySetting> &visibilitySettings();
    // The row's switch key; empty when the row has none.
    static QString switchKey(int row);
    // The stored switch of the row (true when missing or keyless).
    static bool isRowVisible(int row);
};
