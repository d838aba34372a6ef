/*
 * Supplies the macro editor's look as constant style sheets and small pictures painted on request.
 * Many selectors name an object, so a widget must carry exactly that object name for its rule to
 * apply. The pictures share one pattern: a pixmap is cleared to transparent, painted, and handed
 * on after the painter has ended. Nothing is cached, so a caller that needs a picture often should
 * keep it. The picture functions need a running QGuiApplication, because QPixmap does.
 */
#include "macroeditorstyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace MacroEditorStyle {

// Rules with an object name win over plain class rules: a QLineEdit is at least 28 pixels high,
// but firmwarePathEdit is 22 to 24. Between equally specific rules the later one wins, so their
// order matters. The three repeat buttons first lose their left border to share one line with
// their neighbour, and a later rule gives it back to repeatNoneButton.
QString windowStyleSheet()
{
    // The hover rule of the repeat buttons excludes checked ones; otherwise it would put its pale
    // background under their white text. The size of allChannelsCheck, 34 x 24 without border or
    // padding, equals the pixmap of makeSwitchIcon, so the two must change together.
    return QStringLiteral(
    "QDialog { background: #f3f5f7; color: #1f2933; }"
    "QFrame#availablePanel, QFrame#sequencePanel, QFrame#settingsPanel, QFrame#issuesPanel { background: #ffffff; border: 1px solid #d7dde4; border-radius: 6px; }"
    "QWidget#panelHeader { background: #f1f1f1; border: 0; border-bottom: 1px solid #d7dde4; }"
    "QWidget#panelContent { background: #ffffff; }"
    "QLabel#availableTitleLabel, QLabel#sequenceTitleLabel, QLabel#settingsTitleLabel, QLabel#issuesTitleLabel { background: transparent; border: 0; padding: 0px; font-size: 14px; font-weight: 600; }"
    "QLabel#stepTitleLabel, QLabel#channelSectionLabel, QLabel#scheduleSectionLabel, QLabel#firmwareSectionLabel { font-weight: 600; color: #3b4856; }"
    "QLineEdit, QComboBox, QDateTimeEdit { min-height: 28px; border: 1px solid #c8d0d8; border-radius: 4px; padding: 3px 7px; background: #ffffff; }"
    "QComboBox#channelCombo { min-height: 22px; max-height: 24px; padding: 1px 6px; }"
    // The entry under the pointer in a drop-down keeps a readable text on its own colour.
    "QComboBox QAbstractItemView { background: #ffffff; color: #1f2933; selection-background-color: #cfe8ff; selection-color: #0f172a; outline: 0; }"
    "QLineEdit#firmwarePathEdit { min-height: 22px; max-height: 24px; padding: 1px 7px; }"
    "QWidget#transmitPage QLineEdit, QWidget#transmitPage QComboBox { min-height: 22px; max-height: 24px; padding: 1px 7px; }"
    "QDateTimeEdit#startDateTimeEdit, QDateTimeEdit#stopDateTimeEdit { min-height: 22px; max-height: 24px; padding: 1px 7px; }"
    "QTreeWidget, QListWidget { border: 1px solid #d7dde4; border-radius: 5px; background: #ffffff; }"
    "QTreeWidget { outline: 0; show-decoration-selected: 0; }"
    "QTreeWidget::item { min-height: 24px; padding: 2px 5px; }"
    "QTreeWidget::item:hover { background: #cfe8ff; color: #0f172a; }"
    "QTreeWidget::item:selected { background: transparent; color: #0f172a; border: 0; }"
    "QTreeWidget::item:selected:hover { background: #cfe8ff; color: #0f172a; }"
    "QListWidget { outline: 0; }"
    "QListWidget::item { padding: 1px 4px; border-bottom: 1px solid #eef2f6; }"
    "QListWidget::item:hover { background: transparent; }"
    "QListWidget::item:selected { background: transparent; color: #0f172a; border: 0; }"
    "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: #e5e7eb; background: #e5e7eb; max-height: 1px; }"
    "QToolButton, QPushButton { min-height: 24px; border: 1px solid #c8d0d8; border-radius: 5px; padding: 2px 8px; background: #ffffff; }"
    "QToolButton:hover, QPushButton:hover { background: #f1f5f9; }"
    "QToolButton:pressed, QPushButton:pressed { background: #e2e8f0; }"
    "QToolButton:disabled, QPushButton:disabled { color: #94a3b8; background: #f8fafc; }"
    "QToolButton#allChannelsCheck { min-width: 34px; max-width: 34px; min-height: 24px; max-height: 24px; padding: 0; border: 0; background: transparent; }"
    "QToolButton#allChannelsCheck:hover, QToolButton#allChannelsCheck:pressed { background: transparent; }"
    "QToolButton#firmwareBrowseButton { min-width: 32px; max-width: 32px; min-height: 24px; max-height: 24px; padding: 1px 0px; border-radius: 4px; }"
    "QWidget#macroToolbarContainer { background: #ffffff; border: 1px solid #d7dde4; border-radius: 8px; }"
    "QComboBox#portCombo { min-height: 24px; max-height: 26px; padding: 1px 7px; }"
    "QToolButton#refreshPortsButton { min-width: 30px; max-width: 30px; min-height: 26px; max-height: 26px; padding: 1px 0px; border-radius: 4px; }"
    "QToolButton#repeatNoneButton, QToolButton#repeatDailyButton, QToolButton#repeatWeeklyButton { min-height: 22px; max-height: 24px; border-radius: 0; padding: 1px 16px; border: 1px solid #c8d0d8; border-left: 0; background: #ffffff; }"
    "QToolButton#repeatNoneButton { border-left: 1px solid #c8d0d8; border-top-left-radius: 4px; border-bottom-left-radius: 4px; }"
    "QToolButton#repeatWeeklyButton { border-top-right-radius: 4px; border-bottom-right-radius: 4px; }"
    "QToolButton#repeatNoneButton:checked, QToolButton#repeatDailyButton:checked, QToolButton#repeatWeeklyButton:checked { background: #2f7ed8; color: #ffffff; }"
    "QToolButton#repeatNoneButton:hover:!checked, QToolButton#repeatDailyButton:hover:!checked, QToolButton#repeatWeeklyButton:hover:!checked { background: #f1f5f9; }"
    "QToolBar { background: transparent; border: 0; padding: 4px 3px; spacing: 3px; }"
    "QToolBar QToolButton { min-height: 26px; max-height: 26px; min-width: 26px; padding: 1px 6px; }"
    "QToolBar::separator { background: #d7dde4; width: 1px; margin: 5px 5px; }"
    "QCheckBox { min-height: 24px; spacing: 6px; }"
    "QLabel#ReadyStatus { color: #047857; font-weight: 600; }"
    "QLabel#IssueStatus { color: #b45309; font-weight: 600; }");
}

// Selectors start from QCalendarWidget, so these rules reach the buttons, spin box and menu inside
// a calendar and leave others alone. The navigation bar is addressed by the object name Qt gives
// it internally. The menu arrow is removed and its width set to 0, so it takes no room beside the
// text.
QString calendarStyleSheet()
{
    return QStringLiteral(
    "QCalendarWidget QWidget#qt_calendar_navigationbar { background: #ffffff; }"
    "QCalendarWidget QToolButton { min-width: 24px; min-height: 22px; border: 0; border-radius: 4px; padding: 1px 6px; background: #ffffff; color: #1f2933; }"
    "QCalendarWidget QToolButton:hover { background: #f1f5f9; color: #1f2933; }"
    "QCalendarWidget QToolButton:pressed { background: #e2e8f0; color: #1f2933; }"
    "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0px; }"
    "QCalendarWidget QSpinBox { min-height: 22px; border: 1px solid #c8d0d8; border-radius: 4px; padding: 1px 4px; background: #ffffff; color: #1f2933; }"
    "QCalendarWidget QMenu { background: #ffffff; color: #1f2933; border: 1px solid #c8d0d8; }"
    "QCalendarWidget QAbstractItemView { selection-background-color: #b9ddff; selection-color: #0f172a; outline: 0; }");
}

// Without a selector the declarations apply to the widget the sheet is set on, and to its
// children. The colour is the one the window sheet uses for its frame lines.
QString separatorStyleSheet()
{
    return QStringLiteral("background: #e5e7eb; border: 0;");
}

QString startWarningStyleSheet()
{
    return QStringLiteral("color: #d97706;");
}

// The icon holds a picture of one state only, so a caller has to ask for another one when the
// switch changes.
QIcon makeSwitchIcon(bool checked, bool greyed)
{
    QPixmap pixmap(34, 24);
    // A new pixmap has undefined content; without this the area around the track could show
    // garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the default black pen would outline the track and the knob.
    painter.setPen(Qt::NoPen);
    // Greyed overrides the on and off colours; the knob's position still shows the state.
    const QColor track = greyed ? QColor(QStringLiteral("#dbe3ec"))
                                : QColor(checked ? QStringLiteral("#1f7fd1") : QStringLiteral("#cbd5e1"));
    painter.setBrush(track);
    // The track is 16 high with 4 free pixels above and below. A radius of 8, half that height,
    // makes its ends semicircles.
    painter.drawRoundedRect(QRectF(0, 4, 34, 16), 8, 8, Qt::AbsoluteSize);
    painter.setBrush(QColor(QStringLiteral("#ffffff")));
    // The knob keeps 4 pixels from the near end: off it spans x 4 to 16, on 18 to 30 of 34.
    // Vertically it sits 2 pixels inside the track.
    painter.drawEllipse(QRectF(checked ? 18 : 4, 6, 12, 12));
    // Painting has to be finished before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QPixmap makeWarningPixmap(int size)
{
    const qreal s = size;
    // Size 20 gives 40 x 40 device pixels. The size must be positive, since a null pixmap can't be
    // painted on.
    const int side = qRound(2.0 * s);
    QPixmap pixmap(side, side);
    // Set before the painter is created, so that the coordinates below are logical ones from 0 to
    // size.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#f59e0b")));
    // For size 20 the tip is at (10, 2) and the base runs from (18, 18) to (2, 18). At size 4 the
    // three points coincide and no triangle is left.
    const QPointF triangle[] = {QPointF(0.5 * s, 2), QPointF(s - 2, s - 2), QPointF(2, s - 2)};
    painter.drawPolygon(triangle, 3);
    QPen pen(QColor(QStringLiteral("#ffffff")), 2.2);
    // Round caps also make drawPoint below give a round dot as wide as the pen.
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The exclamation mark scales with the size: at 20 the stroke runs from y 6.8 to 12.8 and the
    // dot sits at 15.6.
    painter.drawLine(QPointF(0.5 * s, 0.34 * s), QPointF(0.5 * s, 0.64 * s));
    painter.drawPoint(QPointF(0.5 * s, 0.78 * s));
    painter.end();
    return pixmap;
}

QIcon makeChannelIcon(const QColor &colour)
{
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The shapes are rectangles on whole pixels, so they stay sharp without smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    // Columns 1 to 13 and rows 3 to 12. The second block starts at column 17, which leaves a gap
    // of 3 pixels.
    painter.fillRect(QRect(1, 3, 13, 10), QColor(QStringLiteral("#475569")));
    const QColor line(QStringLiteral("#e2e8f0"));
    // One-pixel lines in columns 4 to 11, all within the dark block; they must be painted after
    // it.
    for (int y : {5, 8, 11})
        painter.fillRect(QRect(4, y, 8, 1), line);
    painter.fillRect(QRect(17, 3, 13, 10), colour);
    painter.end();
    return QIcon(pixmap);
}

} // namespace MacroEditorStyle
