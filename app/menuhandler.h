#pragma once

#include <QObject>

class QWidget;

// Opens the project manager from the File menu. One instance for the process.
class MenuHandler : public QObject
{
public:
    static MenuHandler *instance();

    // Reloads the project manager's table, then shows, raises and activates it (not modal).
    void handleProject(QWidget *parent);

private:
    MenuHandler() = default;
};
