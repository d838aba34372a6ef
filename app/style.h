#pragma once

#include <QString>

// The fixed style sheets of the main window's menu bar and panels.
class Style
{
public:
    static Style &instance();

    QString menuBarStyle() const;
    QString panelStyle() const;

private:
    Style() = default;
    Style(const Style &) = delete;
    Style &operator=(const Style &) = delete;
};
