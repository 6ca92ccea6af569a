// How a reader's process ends, and the signals from outside that end it: named once for the
// readers (`movra`, `movra-window`) and for `movrakit preview`, which runs them.
#pragma once

#include <csignal>

namespace cli {

// An error of the reader itself (not of the program it runs).
constexpr int kInternalErrorExit = 70;
// After the run was stopped by signal N: kSignalExitBase + N.
constexpr int kSignalExitBase = 128;
// The signals that stop the run where it stands.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Ends the run at its next wait, with the key log written, for a restart where it stood.
constexpr int kEndRunSignal = SIGUSR1;
constexpr int kEndRunExit = kSignalExitBase + kEndRunSignal;
// Has the window read its title file again.
constexpr int kRetitleSignal = SIGUSR2;

}  // namespace cli
