#pragma once
// Where no session bus runs, asking for one (the keychain does) makes the D-Bus library launch a bus
// daemon of its own that outlives the program. preventAutoLaunch() names no bus at all then, so that
// every such request fails at once instead.

namespace SessionBus
{
// True when no session bus was found and auto-launching is now off. Call before anything uses D-Bus.
bool preventAutoLaunch();
}
