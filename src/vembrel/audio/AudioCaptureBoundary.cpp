#include "vembrel/audio/AudioCaptureBoundary.h"

#include <gst/audio/gstaudiobasesrc.h>

void CaptureBoundary::markNow(GstElement* source)
{
    // An audio source numbers the samples it hands on by their place in its ring buffer, whose
    // writer has filled `segdone` segments since the stream started.
    if (!source || !GST_IS_AUDIO_BASE_SRC(source))
        return;
    GstAudioBaseSrc* audioSource = GST_AUDIO_BASE_SRC(source);
    GST_OBJECT_LOCK(audioSource);
    GstAudioRingBuffer* ring =
        audioSource->ringbuffer ? GST_AUDIO_RING_BUFFER(gst_object_ref(audioSource->ringbuffer)) : nullptr;
    GST_OBJECT_UNLOCK(audioSource);
    // Without a stream (capture resting closed) the next one starts from nothing.
    m_staleBefore = 0;
    if (!ring)
        return;
    if (gst_audio_ring_buffer_is_acquired(ring))
    {
        const int64_t segments = g_atomic_int_get(&ring->segdone) - ring->segbase;
        m_bytesPerSample = static_cast<uint32_t>(GST_AUDIO_INFO_BPF(&ring->spec.info));
        m_staleBefore = segments > 0 ? static_cast<uint64_t>(segments) * ring->samples_per_seg : 0;
    }
    gst_object_unref(ring);
}

void CaptureBoundary::reset() { m_staleBefore = 0; }

GstPadProbeReturn CaptureBoundary::cut(GstPadProbeInfo* info) const
{
    const uint64_t stale = m_staleBefore;
    const uint32_t bytesPerSample = m_bytesPerSample;
    if (stale == 0 || bytesPerSample == 0 || !(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_OFFSET_IS_VALID(buffer) || !GST_BUFFER_OFFSET_END_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    const uint64_t first = GST_BUFFER_OFFSET(buffer);
    const uint64_t end = GST_BUFFER_OFFSET_END(buffer);
    if (end <= stale)
        return GST_PAD_PROBE_DROP;
    if (first >= stale)
        return GST_PAD_PROBE_OK;
    const size_t skip = static_cast<size_t>(stale - first) * bytesPerSample;
    const size_t size = gst_buffer_get_size(buffer);
    if (skip >= size)
        return GST_PAD_PROBE_DROP;
    GstBuffer* fresh = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, skip, size - skip);
    GST_BUFFER_OFFSET(fresh) = stale;
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = fresh;
    return GST_PAD_PROBE_OK;
}
