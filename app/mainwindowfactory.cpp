/*
 * Builds a MainWindow and hands its ownership to the caller.
 */
#include "mainwindowfactory.h"

#include "mainwindow.h"

std::unique_ptr<QMainWindow> createMainWindow()
{
    return std::make_unique<MainWindow>();
}
