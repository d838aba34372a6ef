#pragma once

// The macro editor's light look: its style sheets and the pictures it paints in code.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace MacroEditorStyle {

QString windowStyleSheet();
QString calendarStyleSheet();
// The 1-pixel separators of the settings panel.
QString separatorStyleSheet();
QString startWarningStyleSheet();

// The all-channels switch: a 34 x 24 track with its knob.
QIcon makeSwitchIcon(bool checked, bool greyed);
// The amber warning triangle at size x size logical pixels, drawn at twice the resolution.
QPixmap makeWarningPixmap(int size);
// A channel item: a dark block with three lines, and a block in the channel's colour.
QIcon makeChannelIcon(const QColor &colour);

} // namespace MacroEditorStyle
