#pragma once

#include <QMainWindow>

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens a macro file in the macro editor and runs it (command line, desktop).
    void openAndRunMacroFile(const QString &path);
};
