#pragma once

// Set-up shared by the benchmarks' main functions.

class QString;

namespace BenchFixtures {

// Runs the benchmarks the command line selects and returns main's exit code.
int runBenchmarks(int &argc, char **argv);

// Sends the settings, and with data also the data folder, into folder: away from the user's own.
void keepUserFoldersIn(const QString &folder, bool data);

// Chooses the offscreen platform unless the caller's environment names one.
void offscreenUnlessChosen();

} // namespace BenchFixtures
