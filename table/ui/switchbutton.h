/*
 * A small toggle widget whose state is also a Qt property; toggled reports a change whether it
 * came from the setter or from a mouse press.
 */
#pragma once

#include <QWidget>

// An on/off toggle drawn as a small switch.
class SwitchButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY toggled)
public:
    explicit SwitchButton(QWidget *parent = nullptr);

    bool isChecked() const { return m_checked; }
    void setChecked(bool value);

Q_SIGNALS:
    void toggled(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked = false;
};
