/*
 * Watches the menu bar's events and, on each one that can change the space needed or given, runs
 * fit(). That first undoes the earlier narrowing and hiding, then measures the corner against the
 * room the menus leave and takes one step after another until it fits. The widgets are held by
 * QPointer, so a deleted one is skipped.
 */
#include "menubarcornerfit.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {
// A combo box narrower than this shows too little of a port name to be of use.
constexpr int kNarrowestCombo = 90;
// Rounding in the style's item sizes.
constexpr int kSlack = 4;
} // namespace

MenuBarCornerFit::MenuBarCornerFit(QMenuBar *bar, QWidget *combo, QWidget *optional, QObject *parent)
    : QObject(parent)
    , m_bar(bar)
    , m_combo(combo)
    , m_optional(optional)
    , m_barObject(bar)
{
    // fit() overwrites both limits, so the values set before construction are kept here as the
    // state to return to.
    if (m_combo) {
        m_comboMinimum = m_combo->minimumWidth();
        m_comboMaximum = m_combo->maximumWidth();
    }
    if (m_bar)
        m_bar->installEventFilter(this);
}

int MenuBarCornerFit::menusWidth(const QMenuBar *bar)
{
    if (!bar)
        return 0;
    QStyle *style = bar->style();
    const int panel = style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar);
    const int margin = style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar);
    const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, bar);
    // With panel 1, margin 2, spacing 3 and two items 40 and 50 wide: 2 + 4 + 3 = 9, then 43 and
    // 53 make 105, and the slack gives 109.
    int width = 2 * panel + 2 * margin + spacing;
    const QFontMetrics metrics = bar->fontMetrics();
    for (QAction *action : bar->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        // The same measure the bar takes for its items.
        QStyleOptionMenuItem option;
        option.initFrom(bar);
        option.menuRect = bar->rect();
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.checkType = QStyleOptionMenuItem::NotCheckable;
        option.text = action->text();
        option.icon = action->icon();
        const QSize text = metrics.size(Qt::TextShowMnemonic, action->text());
        width += style->sizeFromContents(QStyle::CT_MenuBarItem, &option, text, bar).width() + spacing;
    }
    return width + kSlack;
}

bool MenuBarCornerFit::cornerFits(QWidget *corner, int room) const
{
    // A layout caches its size hint; without this the corner could be measured as it was before
    // the last narrowing or hiding.
    if (QLayout *layout = corner->layout())
        layout->invalidate();
    return corner->sizeHint().width() <= room;
}

void MenuBarCornerFit::fit()
{
    if (!m_bar || m_fitting)
        return;
    QWidget *corner = m_bar->cornerWidget(Qt::TopRightCorner);
    if (!corner)
        return;
    // Showing, hiding and resizing below can send events to the bar that lead back here; the flag
    // ends such nested calls.
    m_fitting = true;
    const int room = m_bar->width() - menusWidth(m_bar);
    // Start from the full corner each time, so that a bar made wider gets back what a narrow one
    // took away.
    if (m_combo) {
        m_combo->setMinimumWidth(m_comboMinimum);
        m_combo->setMaximumWidth(m_comboMaximum);
    }
    if (m_optional)
        m_optional->show();
    corner->show();
    if (!cornerFits(corner, room) && m_combo) {
        // With room 400, a corner hint of 450 and a combo minimum of 220, the deficit is 50 and
        // the combo gets 170. A deficit of 200 would leave 20, so it stops at 90.
        const int deficit = corner->sizeHint().width() - room;
        const int width = std::max(kNarrowestCombo, m_comboMinimum - deficit);
        m_combo->setMinimumWidth(width);
        m_combo->setMaximumWidth(width);
    }
    if (!cornerFits(corner, room) && m_optional)
        m_optional->hide();
    if (!cornerFits(corner, room))
        corner->hide();
    m_fitting = false;
}

bool MenuBarCornerFit::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as objects: while the bar is being destroyed it is no QMenuBar any more.
    if (watched == static_cast<QObject *>(m_barObject)) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LanguageChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ActionChanged:
            fit();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
