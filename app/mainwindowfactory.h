#pragma once

#include <memory>

class QMainWindow;

// The program's main window, for callers that start it without needing its interface
// (a start-up measurement): its tree manager and view controller are its children.
std::unique_ptr<QMainWindow> createMainWindow();
