/*
 * Gives the caller object instances whether or not the simulator has them. Each of the three
 * instancing functions asks XPLMFindSymbol on every call and forwards when it finds the native
 * one. Otherwise they work on s_instances, and draw_cb draws that list while it is registered,
 * from XPLMInstanceInit to XPLMInstanceCleanup. The handle given out is the address of the heap
 * object, so it stays valid while the vector grows, but not after destroy.
 */
#include "vembrel/xpl/XPLMInstanceWrapper.h"

#include <XPLMDisplay.h>
#include <XPLMUtilities.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The two vectors run in parallel: values[i] is written to datarefs[i] before the object is drawn.
struct xplm_instance_t
{
    XPLMObjectRef object = nullptr;
    std::vector<XPLMDataRef> datarefs;
    XPLMDrawInfo_t position;
    std::vector<float> values;
};

using CreateFn = XPLMInstanceRef (*)(XPLMObjectRef, const char**);
using DestroyFn = void (*)(XPLMInstanceRef);
using SetPositionFn = void (*)(XPLMInstanceRef, const XPLMDrawInfo_t*, const float*);

// Owned by the adapter; freed when the library is unloaded.
std::vector<std::unique_ptr<xplm_instance_t>> s_instances;
XPLMDataRef s_renderType = nullptr;
bool s_renderTypeLooked = false;

constexpr XPLMDrawingPhase kAircraftPhase = static_cast<XPLMDrawingPhase>(25);

int draw_cb(XPLMDrawingPhase /*phase*/, int /*before*/, void* /*refcon*/)
{
    // The flag, not the handle, records the lookup, so a dataref that was not found is not
    // searched for again on each draw.
    if (!s_renderTypeLooked)
    {
        s_renderType = XPLMFindDataRef("sim/graphics/view/plane_render_type");
        s_renderTypeLooked = true;
    }
    if (s_renderType && XPLMGetDatai(s_renderType) != 1)
        return 1;
    for (auto& instance : s_instances)
    {
        // Instances may name the same datarefs, so each one's values must be set right before its
        // own object is drawn.
        for (size_t i = 0; i < instance->datarefs.size(); ++i)
            XPLMSetDataf(instance->datarefs[i], instance->values[i]);
        XPLMDrawObjects(instance->object, 1, &instance->position, 1, 0);
    }
    return 1;
}

xplm_instance_t* FindEmulated(XPLMInstanceRef ref)
{
    for (auto& instance : s_instances)
        if (instance.get() == ref)
            return instance.get();
    return nullptr;
}

}  // namespace

XPLMInstanceRef XPLMCreateInstance(XPLMObjectRef obj, const char** datarefs)
{
    if (auto native = reinterpret_cast<CreateFn>(XPLMFindSymbol("XPLMCreateInstance")))
        return native(obj, datarefs);

    auto instance = std::make_unique<xplm_instance_t>();
    instance->object = obj;
    // The name list ends with a null pointer; a null list gives an instance without datarefs.
    for (const char** name = datarefs; name && *name; ++name)
    {
        instance->datarefs.push_back(XPLMFindDataRef(*name));
        instance->values.push_back(0.0f);
    }
    std::memset(&instance->position, 0, sizeof(instance->position));
    instance->position.structSize = sizeof(XPLMDrawInfo_t);
    XPLMInstanceRef ref = instance.get();
    s_instances.push_back(std::move(instance));
    return ref;
}

void XPLMDestroyInstance(XPLMInstanceRef instance)
{
    if (auto native = reinterpret_cast<DestroyFn>(XPLMFindSymbol("XPLMDestroyInstance")))
    {
        native(instance);
        return;
    }
    // Only instances we still hold are freed: a second destroy of the same handle, or a handle we
    // never made, is ignored instead of freeing memory twice.
    auto it = std::find_if(s_instances.begin(), s_instances.end(),
                           [instance](const auto& held) { return held.get() == instance; });
    if (it != s_instances.end())
        s_instances.erase(it);
}

void XPLMInstanceSetPosition(XPLMInstanceRef instance, const XPLMDrawInfo_t* position, const float* data)
{
    if (auto native = reinterpret_cast<SetPositionFn>(XPLMFindSymbol("XPLMInstanceSetPosition")))
    {
        native(instance, position, data);
        return;
    }
    xplm_instance_t* held = FindEmulated(instance);
    if (!held)
        return;
    // The caller must supply one float per name given at creation: three names mean three floats
    // are read. Null data keeps the old values.
    if (data && !held->values.empty())
        std::copy(data, data + held->values.size(), held->values.begin());
    if (position)
        held->position = *position;
}

int XPLMInstanceInit()
{
    // Looked up again on the first draw after every start.
    s_renderType = nullptr;
    s_renderTypeLooked = false;
    XPLMRegisterDrawCallback(draw_cb, kAircraftPhase, 0, nullptr);
    return 1;
}

int XPLMInstanceCleanup()
{
    // The arguments must match those of the registration. The instance list is kept, so what was
    // not destroyed is drawn again after the next init.
    XPLMUnregisterDrawCallback(draw_cb, kAircraftPhase, 0, nullptr);
    return 1;
}

size_t XPLMInstanceEmulatedCount() { return s_instances.size(); }
