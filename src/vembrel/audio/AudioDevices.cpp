// The hub's device listing (the sound server's devices through GStreamer's device provider) and
// the stored devices chosen at start.
#include <cstdio>

#include "vembrel/audio/Audio.h"

void Audio::releaseDeviceProvider()
{
    gst_device_provider_stop(m_deviceProvider);
    gst_object_unref(m_deviceProvider);
    m_deviceProvider = nullptr;
}

AudioDeviceList Audio::listAudioDevices()
{
    AudioDeviceList result;
    std::lock_guard providerLock(m_providerMutex);
    // A provider started before the sound server went away lists what it knew then, and it posts
    // nothing when its server dies. While the pipelines play, their errors tell of an outage and
    // the next listing after it asks a new provider; while voice is idle nothing would tell, so
    // each listing asks a provider of its own, and a server restarted meanwhile is the one listed.
    const bool keepProvider = m_radioStack->running();
    if (m_deviceProvider && (m_radioStack->devicesLost() || !keepProvider))
        releaseDeviceProvider();
    if (!m_deviceProvider)
    {
        GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("pulsedeviceprovider");
        if (!provider)
            return result;
        // A provider that did not start must not be listed: its fallback probe leaves a connection
        // behind each time. Without a sound server there is nothing to list; the next call asks again.
        if (!gst_device_provider_start(provider))
        {
            gst_object_unref(provider);
            return result;
        }
        m_deviceProvider = provider;
    }
    GList* devices = gst_device_provider_get_devices(m_deviceProvider);
    for (GList* item = devices; item; item = item->next)
    {
        GstDevice* device = GST_DEVICE(item->data);
        auto entry = std::make_unique<AudioDevice>();
        entry->input = gst_device_has_classes(device, "Audio/Source");
        entry->output = gst_device_has_classes(device, "Audio/Sink");

        const std::string objectName = GST_OBJECT_NAME(device) ? GST_OBJECT_NAME(device) : "";
        const char* idProperty = nullptr;
        bool skip = false;
        if (objectName.rfind("wasapi2device", 0) == 0)
        {
            idProperty = "device";
            if (GstStructure* props = gst_device_get_properties(device))
            {
                gboolean loopback = FALSE;
                if (gst_structure_get_boolean(props, "wasapi2.device.loopback", &loopback) && loopback)
                    skip = true;
                gst_structure_free(props);
            }
        }
        else if (objectName.rfind("wasapidevice", 0) == 0)
            idProperty = "device";
        else if (objectName.rfind("pulsedevice", 0) == 0)
            idProperty = "internal-name";
        else if (objectName.rfind("osxaudiodevice", 0) == 0)
            idProperty = "device-id";
        if (!idProperty || skip)
            continue;

        GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(device), idProperty);
        if (!property)
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_PARAM_SPEC_VALUE_TYPE(property));
        g_object_get_property(G_OBJECT(device), idProperty, &value);
        if (G_VALUE_HOLDS_STRING(&value) && g_value_get_string(&value))
            entry->id = g_value_get_string(&value);
        else if (G_VALUE_HOLDS_INT(&value))
            entry->id = std::to_string(g_value_get_int(&value));
        g_value_unset(&value);
        if (entry->id.empty())
            continue;

        gchar* displayName = gst_device_get_display_name(device);
        entry->name = displayName ? displayName : "";
        g_free(displayName);
        if (GstCaps* caps = gst_device_get_caps(device))
        {
            if (gst_caps_get_size(caps) > 0)
            {
                gint rate = 0;
                if (gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate))
                    entry->rate = std::to_string(rate);
            }
            gst_caps_unref(caps);
        }
        std::printf("%s\n", entry->toString().c_str());
        result.push_back(std::move(entry));
    }
    g_list_free_full(devices, gst_object_unref);
    if (!keepProvider)
        releaseDeviceProvider();
    return result;
}

// A stored device that the sound server does not have now is still the pilot's choice: voice uses
// the server's default until it appears (the stack says so once).
void Audio::setDefaultDevices(const std::string& inputId, const std::string& outputId)
{
    if (!inputId.empty())
    {
        AudioDevice input;
        input.id = inputId;
        input.input = true;
        m_radioStack->setInputDevice(input);
    }
    if (!outputId.empty())
    {
        AudioDevice output;
        output.id = outputId;
        output.output = true;
        m_radioStack->setOutputDevice(output);
    }
}
