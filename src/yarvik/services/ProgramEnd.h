#pragma once
// How the program ends once main's objects are gone: normally through exit(), which runs the libraries'
// teardown. A part that knows that teardown would wait for ever (a library thread it cannot stop is
// still busy) asks to skip it, and the program then ends at once with the same status.

namespace ProgramEnd
{
// Asked by a part whose library state would hang the teardown at exit; any thread.
void skipTeardown();
bool teardownSkipped();
// Ends the process with the status: through exit(), or, when the teardown is to be skipped, at once
// after the standard streams are flushed.
[[noreturn]] void exit(int status);
}
