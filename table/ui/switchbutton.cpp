/*
 * Keeps one boolean that a mouse press or the setter changes; each change redraws the switch and
 * emits toggled.
 */
#include "switchbutton.h"

#include <QMouseEvent>
#include <QPainter>

SwitchButton::SwitchButton(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(35, 26);
    setCursor(Qt::PointingHandCursor);
}

void SwitchButton::setChecked(bool value)
{
    // Setting the current value emits nothing, so connecting toggled back to this setter cannot
    // loop.
    if (value == m_checked)
        return;
    m_checked = value;
    update();
    emit toggled(m_checked);
}

void SwitchButton::mousePressEvent(QMouseEvent *event)
{
    // Any button toggles; the press ends here.
    event->accept();
    m_checked = !m_checked;
    update();
    emit toggled(m_checked);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(m_checked ? QStringLiteral("lime") : QStringLiteral("grey")));
    painter.drawRoundedRect(QRectF(1, 4, width() - 2, height() - 8), 10, 10, Qt::AbsoluteSize);
    painter.setBrush(Qt::white);
    // At width 35 the 16-pixel knob starts at 15 when on, leaving 4 pixels on either side.
    const int knobX = m_checked ? width() - 20 : 4;
    painter.drawEllipse(QRectF(knobX, 5, 16, 16));
}
