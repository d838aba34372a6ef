/*
 * Hands out two constant style sheets, one for the menu bar with its menus and one for panels,
 * tables and trees, through a single shared object. That object holds no state, so the calls can
 * come in any order. The sheets take effect only once a caller sets the returned string on a
 * widget or the application.
 */
#include "style.h"

// Built on the first call and kept until the program ends. Copying is deleted, so callers hold the
// result as a reference.
Style &Style::instance()
{
    static Style style;
    return style;
}

// Rules of equal weight are settled by order, the later one winning. A pressed item that is also
// selected gets #003b73, and the disabled rule at the end turns a highlighted menu entry's text
// grey, not white. Moving these rules changes the look.
QString Style::menuBarStyle() const
{
    return QString::fromUtf8(R"(QMenuBar {
    background-color: #2e2e2e;
    border: none;
    padding: 0px;
}
QMenuBar::item {
    padding: 8px 20px;
    border-radius: 0px;
    background-color: transparent;
    color: white;
}
QMenuBar::item:hover {
    background-color: #1a73e8;
    color: white;
}
QMenuBar::item:selected {
    background-color: #005a9e;
    color: white;
}
QMenuBar::item:pressed {
    background-color: #003b73;
    color: white;
}
QMenu {
    background-color: #555555;
    border: none;
    border-radius: 0px;
    padding: 0px;
    color: white;
    margin: 0px 0px;
}
QMenu::item {
    padding: 8px 20px;
    background-color: transparent;
    color: white;
}
QMenu::item:hover {
    background-color: #1a73e8;
    color: white;
}
QMenu::item:selected {
    background-color: #005a9e;
    color: white;
}
QMenu::item:pressed {
    background-color: #003b73;
    color: white;
}
QMenu::item:disabled {
    color: grey;
}
)");
}

// The two QFrame rules apply only to frames with exactly these object names. The line edit and
// combo rules apply only inside a QTableView, so this sheet leaves editors elsewhere alone. The
// combo's 28px right padding covers the 22px drop-down and leaves 6px beside the text.
QString Style::panelStyle() const
{
    return QString::fromUtf8(R"(QFrame#frameParameters {
    border: 1px solid #000000;
    border-radius: 5px;
    background-color: #e2e2e2;
}
QFrame#parametersPanel {
    border: 0px solid #000000;
}
QHeaderView::section {
    background-color: #e4e4e4;
    color: #000000;
    border: 1px solid #c0c0c0;
    padding: 4px;
    font-weight: bold;
}
QHeaderView::section:hover {
    background-color: #e4e4e4;
}
QHeaderView::horizontal {
    border: none;
    background-color: #e4e4e4;
}
QHeaderView::vertical {
    border: none;
    background-color: #e4e4e4;
}
QTableView {
    border: 0px solid #000000;
    border-radius: 5px;
    background-color: rgb(232, 232, 232);
}
QTableView QLineEdit {
    border: 1px solid #0078D7;
    border-radius: 5px;
    background-color: #DCEBFF;
    color: black;
    padding: 2px;
}
QTableView::item:hover {
    background-color: #cce4ff;
    color: black;
}
QTreeView {
    border: 1px solid #000000;
    border-radius: 5px;
    background-color: #ffffff;
}
QTableView QComboBox {
    background-color: #ffffff;
    color: #1a1a1a;
    border: 1px solid #c5c5c5;
    border-radius: 6px;
    padding: 3px 28px 3px 8px;
    min-height: 22px;
}
QTableView QComboBox:hover {
    border: 1px solid #0078d7;
    background-color: #f8fbff;
}
QTableView QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 22px;
    border-left: 1px solid #c5c5c5;
    background-color: #f2f2f2;
    border-top-right-radius: 6px;
    border-bottom-right-radius: 6px;
}
QTableView QComboBox::drop-down:hover {
    background-color: #e6f0ff;
}
QTableView QComboBox::down-arrow {
    image: url(:/icon/arrow_down.png);
    width: 10px;
    height: 10px;
    margin-right: 3px;
}
QTableView QComboBox QAbstractItemView {
    background-color: #ffffff;
    color: #1a1a1a;
    selection-background-color: #0078d7;
    selection-color: #ffffff;
    border: 1px solid #c5c5c5;
    outline: none;
}
)");
}
