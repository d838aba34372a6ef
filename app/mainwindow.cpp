#include "mainwindow.h"

#include "applogger.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
}

MainWindow::~MainWindow() = default;

void MainWindow::openAndRunMacroFile(const QString &path)
{
    // The macro editor and runner are not built yet.
    qCInfo(logApp) << "Macro file requested" << path;
}
