#pragma once
// Xlib ends the process when a display connection breaks: a lost X server must cost push-to-talk,
// not the simulator. A connection kept here gets an exit handler that returns instead, and the
// process-wide I/O error handler lets it through while leaving every other connection to the
// handler that was there before. That handler is the host's: it is put back when the last kept
// connection is forgotten, so that nothing of the plugin is left in Xlib once it is unloaded.

struct _XDisplay;

namespace XDisplayLoss
{
// `onBroken` runs inside the Xlib call that found the connection broken.
void Keep(_XDisplay* display, void (*onBroken)(_XDisplay*, void*), void* data);
// Before the connection is closed.
void Forget(_XDisplay* display);
}  // namespace XDisplayLoss
