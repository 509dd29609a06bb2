/*
 * Finds how far a capture source had read when the key went down, then takes the earlier audio out
 * of the buffers that pass the pad probe. markNow() gives KeyCut the sample count from the
 * source's ring buffer and, for a block source, gives KeyTimeCut the key's time. cut() puts a
 * buffer with valid offsets through KeyCut first and KeyTimeCut second. Apply() carries out each
 * verdict on the probe's buffer, and pass() flags the first buffer let through after a gap.
 */
#include "vembrel/audio/AudioCaptureBoundary.h"

#include <gst/audio/gstaudiobasesrc.h>

#include "vembrel/audio/RadioStackPipelines.h"

void CaptureBoundary::markNow(GstElement* source)
{
    // Read before any lock is waited for: a later key time would shorten the time since the key,
    // and KeyTimeCut would then cut speech from after it.
    const auto key = KeyTimeCut::Clock::now();
    // Without a stream (capture resting closed) the next one starts from nothing.
    m_cut.clear();
    m_timeCut.clear();
    if (!source || !GST_IS_AUDIO_BASE_SRC(source))
        return;
    const bool blocks = RadioStackPipelines::HandsOverBlocks(source);
    // An audio source numbers the samples it hands on by their place in its ring buffer, whose
    // writer has filled `segdone` segments since the stream started.
    GstAudioBaseSrc* audioSource = GST_AUDIO_BASE_SRC(source);
    // The source's object lock guards its ring buffer pointer. The reference taken under it keeps
    // the ring alive for the reads below, after the lock is released.
    GST_OBJECT_LOCK(audioSource);
    GstAudioRingBuffer* ring =
        audioSource->ringbuffer ? GST_AUDIO_RING_BUFFER(gst_object_ref(audioSource->ringbuffer)) : nullptr;
    GST_OBJECT_UNLOCK(audioSource);
    if (!ring)
        return;
    if (gst_audio_ring_buffer_is_acquired(ring))
    {
        // With segdone 12, segbase 2 and 441 samples a segment, the mark is 10 * 441 = 4410. A
        // count of zero or less marks 0, which KeyCut takes as nothing to cut.
        const int64_t segments = g_atomic_int_get(&ring->segdone) - ring->segbase;
        m_cut.markAt(segments > 0 ? static_cast<uint64_t>(segments) * ring->samples_per_seg : 0,
                     static_cast<uint32_t>(GST_AUDIO_INFO_BPF(&ring->spec.info)));
        // The block length is the ring's segment time, which GStreamer gives in microseconds.
        if (blocks)
            m_timeCut.markAt(key, static_cast<uint32_t>(GST_AUDIO_INFO_RATE(&ring->spec.info)),
                             std::chrono::microseconds(ring->spec.latency_time));
    }
    gst_object_unref(ring);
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
    GstBuffer* fresh = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, cut.skipBytes, size - cut.skipBytes);
    GST_BUFFER_OFFSET(fresh) = cut.first;
    // The kept part starts later, and lasts for what it holds.
    if (GST_BUFFER_DURATION_IS_VALID(buffer) && size > 0)
    {
        // Time is shared out by bytes: skipping 400 of 1600 bytes in a 100 ms buffer moves the
        // start on by 25 ms and leaves a duration of 75 ms.
        const GstClockTime skipped = gst_util_uint64_scale(GST_BUFFER_DURATION(buffer), cut.skipBytes, size);
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            GST_BUFFER_PTS(fresh) = GST_BUFFER_PTS(buffer) + skipped;
        GST_BUFFER_DURATION(fresh) = GST_BUFFER_DURATION(buffer) - skipped;
    }
    // The probe's data carries the reference to the buffer, so the old one is released here and
    // the shortened one takes its place downstream.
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
    // Without sample numbers the buffer can't be placed against the mark. It goes on unchanged,
    // and a pending gap flag stays set for a later buffer.
    if (!GST_BUFFER_OFFSET_IS_VALID(buffer) || !GST_BUFFER_OFFSET_END_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    if (!Apply(m_cut.cut(GST_BUFFER_OFFSET(buffer), GST_BUFFER_OFFSET_END(buffer), gst_buffer_get_size(buffer)), info))
    {
        dropped();
        return GST_PAD_PROBE_DROP;
    }
    // Fetched again because Apply() may have swapped in a shortened buffer. Buffers dropped above
    // never reach KeyTimeCut, so they use up none of its allowance.
    buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const KeyCut::Cut byTime = m_timeCut.cut(KeyTimeCut::Clock::now(), GST_BUFFER_OFFSET(buffer),
                                             GST_BUFFER_OFFSET_END(buffer), gst_buffer_get_size(buffer));
    if (!Apply(byTime, info))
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
        // Flags may be set only on a writable buffer. This call may return a copy, so the pointer
        // has to go back into the probe.
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    return GST_PAD_PROBE_OK;
}
