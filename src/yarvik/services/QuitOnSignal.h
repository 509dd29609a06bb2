#pragma once
// Ends the event loop when the process receives SIGTERM or SIGINT, so that a program stopped by
// its service manager or Ctrl+C still closes the link, stops its threads and closes its log.

class QCoreApplication;

namespace QuitOnSignal
{
// Installs the handlers; the application quits on the GUI thread once a signal arrived.
void install(QCoreApplication& app);
// Whether a signal arrived: one during start-up (while a nested event loop ran) means the main
// event loop must not start at all.
bool requested();
}
