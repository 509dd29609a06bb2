/*
 * The first non-empty answer becomes the reference unless newStream already set one; an empty
 * answer changes nothing.
 */
#include "vembrel/audio/capture/CaptureSourceWatch.h"

CaptureSourceWatch::Verdict CaptureSourceWatch::look(const std::string& source)
{
    if (source.empty())
        return Verdict::Same;
    if (m_source.empty())
        m_source = source;
    return source == m_source ? Verdict::Same : Verdict::Moved;
}
