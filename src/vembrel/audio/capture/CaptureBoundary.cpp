#include "vembrel/audio/capture/CaptureBoundary.h"

#include <gst/audio/gstaudiobasesrc.h>

#include <algorithm>
#include <cstring>

namespace
{
// The source's stream: how many samples the source has handed on (their places in its stream
// count from 0), how many the sound server reports still on their way to it, their size and rate.
struct StreamPlace
{
    uint64_t handedOver = 0;
    uint64_t onTheWay = 0;
    uint32_t bytesPerSample = 0;
    uint32_t rate = 0;
};

// False for a source without a stream (capture resting closed, or not started).
bool PlaceNow(GstElement* source, StreamPlace& place)
{
    if (!source || !GST_IS_AUDIO_BASE_SRC(source))
        return false;
    GstAudioBaseSrc* audioSource = GST_AUDIO_BASE_SRC(source);
    GST_OBJECT_LOCK(audioSource);
    GstAudioRingBuffer* ring =
        audioSource->ringbuffer ? GST_AUDIO_RING_BUFFER(gst_object_ref(audioSource->ringbuffer)) : nullptr;
    // A stream on its way down (another thread ends the pipeline) is not asked for its latency:
    // the sound library lets go of its connection as the stream ends.
    const bool staying = GST_STATE_TARGET(audioSource) >= GST_STATE_PAUSED;
    GST_OBJECT_UNLOCK(audioSource);
    if (!ring)
        return false;
    const bool acquired = gst_audio_ring_buffer_is_acquired(ring);
    if (acquired)
    {
        // An audio source numbers its samples by their place in its ring buffer, whose writer has
        // filled `segdone` segments since the stream started; the delay is the sound server's
        // latency for the stream, in samples (0 while it has not told it yet).
        const int64_t segments = g_atomic_int_get(&ring->segdone) - ring->segbase;
        place.handedOver = segments > 0 ? static_cast<uint64_t>(segments) * ring->samples_per_seg : 0;
        place.onTheWay = staying ? gst_audio_ring_buffer_delay(ring) : 0;
        place.bytesPerSample = static_cast<uint32_t>(GST_AUDIO_INFO_BPF(&ring->spec.info));
        place.rate = static_cast<uint32_t>(GST_AUDIO_INFO_RATE(&ring->spec.info));
    }
    gst_object_unref(ring);
    return acquired;
}

// The place of the sample the source is taking now. A paused stream takes nothing, and the
// latency the sound library reports for it grows as if it still ran: its place is where it was
// when it paused.
bool TakingNow(GstElement* source, uint64_t pausedAt, uint64_t& place, StreamPlace& now)
{
    if (!PlaceNow(source, now))
        return false;
    const bool playing = GST_STATE(source) == GST_STATE_PLAYING;
    place = std::max(now.handedOver + (playing ? now.onTheWay : 0), pausedAt);
    return true;
}
}  // namespace

bool CaptureBoundary::readyToPause(GstElement* source)
{
    StreamPlace now;
    if (!PlaceNow(source, now) || now.rate == 0)
        return true;
    if (now.onTheWay * std::chrono::microseconds::period::den / now.rate >
        static_cast<uint64_t>(std::chrono::microseconds(kMostOnTheWayToPause).count()))
        return false;
    m_pausedAt = now.handedOver + now.onTheWay;
    return true;
}

void CaptureBoundary::markDown(GstElement* source)
{
    uint64_t place = 0;
    StreamPlace now;
    // Without a stream the next one starts from nothing: all of it is taken after the key.
    if (!TakingNow(source, m_pausedAt, place, now))
    {
        m_cut.clear();
        return;
    }
    m_rate = now.rate;
    m_downAt = Clock::now().time_since_epoch().count();
    m_heldUntilUp = KeyCut::kOpenEnd;
    m_cut.markDown(place, now.bytesPerSample);
}

void CaptureBoundary::markUp(GstElement* source)
{
    uint64_t place = 0;
    StreamPlace now;
    if (!TakingNow(source, m_pausedAt, place, now))
        return;
    const uint64_t held = heldFor(std::chrono::microseconds(0));
    m_cut.markUp(place, held);
    m_heldUntilUp = held;
}

uint64_t CaptureBoundary::heldFor(std::chrono::microseconds more) const
{
    const auto held = Clock::now().time_since_epoch() - Clock::duration(m_downAt.load()) + more;
    const int64_t microseconds = std::chrono::duration_cast<std::chrono::microseconds>(held).count();
    return static_cast<uint64_t>(std::max<int64_t>(0, microseconds)) * m_rate / 1000000u;
}

namespace
{
// Applies a verdict to the probed buffer: false when it is dropped.
bool Apply(const KeyCut::Cut& cut, GstPadProbeInfo* info)
{
    switch (cut.verdict)
    {
    case KeyCut::Verdict::Pass: return true;
    case KeyCut::Verdict::Drop: return false;
    case KeyCut::Verdict::Trim: break;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const size_t size = gst_buffer_get_size(buffer);
    GstBuffer* fresh = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, cut.skipBytes, cut.keepBytes);
    const uint32_t bytesPerSample =
        static_cast<uint32_t>(size / (GST_BUFFER_OFFSET_END(buffer) - GST_BUFFER_OFFSET(buffer)));
    GST_BUFFER_OFFSET(fresh) = cut.first;
    GST_BUFFER_OFFSET_END(fresh) = cut.first + cut.keepBytes / std::max<uint32_t>(bytesPerSample, 1);
    // The kept part starts later, and lasts for what it holds.
    if (GST_BUFFER_DURATION_IS_VALID(buffer) && size > 0)
    {
        const GstClockTime skipped = gst_util_uint64_scale(GST_BUFFER_DURATION(buffer), cut.skipBytes, size);
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            GST_BUFFER_PTS(fresh) = GST_BUFFER_PTS(buffer) + skipped;
        GST_BUFFER_DURATION(fresh) = gst_util_uint64_scale(GST_BUFFER_DURATION(buffer), cut.keepBytes, size);
    }
    // What lies beyond the release goes on silent (zero bytes are silence in every signed integer
    // and float format a sound server hands over).
    if (cut.soundBytes < cut.keepBytes)
    {
        GstMapInfo map;
        if (gst_buffer_map(fresh, &map, GST_MAP_WRITE))
        {
            std::memset(map.data + cut.soundBytes, 0, map.size - std::min(map.size, cut.soundBytes));
            gst_buffer_unmap(fresh, &map);
        }
    }
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = fresh;
    return true;
}
}  // namespace

GstPadProbeReturn CaptureBoundary::cut(GstPadProbeInfo* info)
{
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_OFFSET_IS_VALID(buffer) || !GST_BUFFER_OFFSET_END_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    // As long as the key has been down (and a frame's time for the rounding), or was down in all.
    const uint64_t up = m_heldUntilUp;
    const uint64_t held = up != KeyCut::kOpenEnd ? up : heldFor(kAheadAtMost);
    if (!Apply(m_cut.cut(GST_BUFFER_OFFSET(buffer), GST_BUFFER_OFFSET_END(buffer), gst_buffer_get_size(buffer), held),
               info))
    {
        dropped();
        return GST_PAD_PROBE_DROP;
    }
    return pass(info);
}

GstPadProbeReturn CaptureBoundary::pass(GstPadProbeInfo* info)
{
    if (m_gap.exchange(false))
    {
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    return GST_PAD_PROBE_OK;
}
