#include "vembrel/audio/SoundServerProbe.h"

#include <gst/gst.h>

bool SoundServerReachable()
{
    GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("pulsedeviceprovider");
    if (!provider)
        return true;  // nothing to ask: let the pipelines find out
    const bool reachable = gst_device_provider_start(provider);
    if (reachable)
        gst_device_provider_stop(provider);
    gst_object_unref(provider);
    return reachable;
}
