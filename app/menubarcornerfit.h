#pragma once

#include <QObject>
#include <QPointer>

class QMenuBar;
class QWidget;

// Keeps every menu of a menu bar in view: when the bar is too narrow for its menus and the
// widget in its corner, the corner gives way first: its combo box narrows, then its optional
// button goes, then the corner as a whole.
class MenuBarCornerFit : public QObject
{
    Q_OBJECT
public:
    MenuBarCornerFit(QMenuBar *bar, QWidget *combo, QWidget *optional, QObject *parent);

    // The width the menus take, margins and spacing included.
    static int menusWidth(const QMenuBar *bar);
    void fit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool cornerFits(QWidget *corner, int room) const;

    QPointer<QMenuBar> m_bar;
    QPointer<QWidget> m_combo;
    QPointer<QWidget> m_optional;
    QPointer<QObject> m_barObject;
    int m_comboMinimum = 0;
    int m_comboMaximum = 0;
    bool m_fitting = false;
};
