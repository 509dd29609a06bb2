#pragma once
// The name a pilot knows a push-to-talk key by. The plugin captures and stores the key as the X11
// keycode of the machine it runs on ("105"); on Linux those codes follow the kernel's key numbers,
// so a code names the same key on every keyboard (letters are named as on a US layout).

#include <QString>

namespace PushToTalkKeyName
{
// "Right Ctrl" for "105", "F9" for "75"; "Key 250" for a code without a name; empty for empty.
QString fromKeycode(const QString& keycode);
}
