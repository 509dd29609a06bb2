#include "vembrel/audio/SoundServerProbe.h"

#include <gst/gst.h>

namespace
{
// The sound server's own name of a device the pulse provider lists.
std::string InternalName(GstDevice* device)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
        return {};
    gchar* name = nullptr;
    g_object_get(device, "internal-name", &name, nullptr);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}
}  // namespace

SoundServerDevices AskSoundServer()
{
    SoundServerDevices server;
    GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("pulsedeviceprovider");
    if (!provider)
    {
        server.reachable = true;  // nothing to ask: let the pipelines find out
        return server;
    }
    server.reachable = gst_device_provider_start(provider);
    if (server.reachable)
    {
        // Listed as the provider started: no further question to the server.
        GList* devices = gst_device_provider_get_devices(provider);
        for (GList* item = devices; item; item = item->next)
        {
            GstDevice* device = GST_DEVICE(item->data);
            const std::string name = InternalName(device);
            if (name.empty())
                continue;
            if (gst_device_has_classes(device, "Audio/Sink"))
                server.sinks.insert(name);
            if (gst_device_has_classes(device, "Audio/Source"))
                server.sources.insert(name);
        }
        g_list_free_full(devices, gst_object_unref);
        server.listed = true;
        gst_device_provider_stop(provider);
    }
    gst_object_unref(provider);
    return server;
}
