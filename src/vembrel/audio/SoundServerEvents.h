#pragma once
// The sound server's change events, heard on the radio stack's own GLib loop (no thread of its
// own): a record stream made, changed or moved to another source, a sink or source that appears
// or goes, and the server's loss. The server sends these only when something changes, so a resting stack
// asks it nothing while nothing happens. Everything here runs on the loop thread: connect and
// disconnect are called there, and the listener is called from there (never from inside them).

#include <cstdint>
#include <list>
#include <set>
#include <string>

#include <glib.h>

struct pa_context;
struct pa_glib_mainloop;

class SoundServerEvents
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A record stream was made or changed: moved to another source, paused, resumed.
        virtual void sourceOutputChanged(uint32_t index) = 0;
        // A sink (`sink`) or a source appeared, under its name.
        virtual void deviceAppeared(bool sink, const std::string& name) = 0;
        // A sink (`sink`) or a source went (unplugged): the names of those that are left.
        virtual void deviceGone(bool sink, const std::set<std::string>& left) = 0;
        // The connection to the server broke after it got through (the server is gone).
        virtual void serverLost() = 0;
    };

    SoundServerEvents(GMainContext* loop, Listener& listener) : m_loop(loop), m_listener(listener) {}
    ~SoundServerEvents() { disconnect(); }

    SoundServerEvents(const SoundServerEvents&) = delete;
    SoundServerEvents& operator=(const SoundServerEvents&) = delete;

    // Connects and subscribes, unless connected or connecting already; the answer comes on the loop.
    void connect();
    // Lets go of the server; nothing is reported any more until the next connect.
    void disconnect();

private:
    static void onState(pa_context* context, void* data);
    static void onEvent(pa_context* context, int type, uint32_t index, void* data);
    // A connection that broke: reported once, then let go of.
    void lost();
    void releaseBroken();
    // A list of the sinks (`sink`) or sources that are left, asked for deviceGone.
    struct WhatIsLeft
    {
        SoundServerEvents* events = nullptr;
        bool sink = false;
        std::set<std::string> names;
    };
    void askWhatIsLeft(pa_context* context, bool sink);
    static void tookWhatIsLeft(WhatIsLeft* asked, const char* name, int last);

    GMainContext* m_loop;
    Listener& m_listener;
    pa_glib_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_context* m_broken = nullptr;  // a connection that broke, not yet let go of
    bool m_ready = false;            // the connection got through
    std::list<WhatIsLeft> m_asked;   // lists asked and not yet complete, on m_context
};
