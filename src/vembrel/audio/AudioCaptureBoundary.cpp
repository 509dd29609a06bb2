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
    m_cut.clear();
    if (!ring)
        return;
    if (gst_audio_ring_buffer_is_acquired(ring))
    {
        const int64_t segments = g_atomic_int_get(&ring->segdone) - ring->segbase;
        m_cut.markAt(segments > 0 ? static_cast<uint64_t>(segments) * ring->samples_per_seg : 0,
                     static_cast<uint32_t>(GST_AUDIO_INFO_BPF(&ring->spec.info)));
    }
    gst_object_unref(ring);
}

GstPadProbeReturn CaptureBoundary::cut(GstPadProbeInfo* info) const
{
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_OFFSET_IS_VALID(buffer) || !GST_BUFFER_OFFSET_END_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    const size_t size = gst_buffer_get_size(buffer);
    const KeyCut::Cut cut = m_cut.cut(GST_BUFFER_OFFSET(buffer), GST_BUFFER_OFFSET_END(buffer), size);
    switch (cut.verdict)
    {
    case KeyCut::Verdict::Pass: return GST_PAD_PROBE_OK;
    case KeyCut::Verdict::Drop: return GST_PAD_PROBE_DROP;
    case KeyCut::Verdict::Trim: break;
    }
    GstBuffer* fresh = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, cut.skipBytes, size - cut.skipBytes);
    GST_BUFFER_OFFSET(fresh) = cut.first;
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = fresh;
    return GST_PAD_PROBE_OK;
}
