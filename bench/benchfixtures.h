#pragma once

// Set-up shared by the benchmarks' main functions.

#include <QProcessEnvironment>

class QString;

namespace BenchFixtures {

// Runs the benchmarks the command line selects and returns main's exit code.
int runBenchmarks(int &argc, char **argv);

// For a bench with widgets that writes settings: chooses the offscreen platform unless the
// caller's environment names one, and sends the settings, and with data also the data folder,
// into folder, away from the user's own. Call before the application object is made.
void isolateWidgetsRun(const QString &folder, bool data);

// The environment of a child process of the program with its own home, config, data and
// cache folders below root, on the offscreen platform.
QProcessEnvironment childEnvironment(const QString &root);

} // namespace BenchFixtures
