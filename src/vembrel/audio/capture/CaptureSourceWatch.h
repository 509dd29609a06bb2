#pragma once
// Which source the resting capture stream reads, as the sound server tells it. The server moves a
// running stream to another source without closing it (the pilot plugs in a headset, the default
// source changes), and the stream keeps what it was made with: a stream made on a source that hands
// over blocks of seconds keeps such blocks on an ordinary microphone, and one made on an ordinary
// microphone that rests paused is handed whatever the new source had kept. A stream that moved is
// made again, so that it is judged afresh (see CaptureRest) and nothing of the old source survives.
// Plain bookkeeping: the radio stack asks the server and acts on the verdict.

#include <string>
#include <utility>

class CaptureSourceWatch
{
public:
    enum class Verdict
    {
        Same,   // the source the stream was first seen on (or the first answer, or no answer)
        Moved,  // another source: make the stream again
    };

    // A new stream, made on `source` when that is known (the one the server moved the old stream
    // to); otherwise the first answer names it.
    void newStream(std::string source = {}) { m_source = std::move(source); }
    // The server's answer for the stream's source (empty when it could not tell: nothing learnt; a
    // lost server is reported by its events).
    Verdict look(const std::string& source);

    const std::string& source() const { return m_source; }

private:
    std::string m_source;
};
