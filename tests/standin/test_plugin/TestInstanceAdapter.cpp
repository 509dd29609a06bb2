/*
 * Defines the three instancing calls so that each first looks up the host's own function by name
 * and forwards to it when found. Otherwise an instance is a heap record kept in one shared list
 * from creation to destruction. Setting a position then only stores values; DrawInstances draws
 * them later, and it runs only between XPLMInstanceInit and XPLMInstanceCleanup.
 */
#include "TestInstanceAdapter.h"

#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "XPLMUtilities.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

struct Instance
{
    XPLMObjectRef object;
    std::vector<XPLMDataRef> datarefs;
    std::vector<float> values;
    XPLMDrawInfo_t position;
};

std::vector<Instance*> s_instances;

using CreateFn = XPLMInstanceRef (*)(XPLMObjectRef, const char**);
using DestroyFn = void (*)(XPLMInstanceRef);
using SetPositionFn = void (*)(XPLMInstanceRef, const XPLMDrawInfo_t*, const float*);

int DrawInstances(XPLMDrawingPhase, int, void*)
{
    // Looked up on the first call and kept. If the dataref does not exist, the test below lets
    // every pass draw.
    static XPLMDataRef renderType = XPLMFindDataRef("sim/graphics/view/plane_render_type");
    if (renderType && XPLMGetDatai(renderType) != 1)
        return 1;
    for (Instance* i : s_instances)
    {
        // Instances may name the same datarefs, so each one's values are written just before its
        // own object is drawn.
        for (size_t k = 0; k < i->datarefs.size(); ++k)
            XPLMSetDataf(i->datarefs[k], i->values[k]);
        XPLMDrawObjects(i->object, 1, &i->position, 1, 0);
    }
    return 1;
}

}  // namespace

XPLMInstanceRef XPLMCreateInstance(XPLMObjectRef obj, const char** datarefs)
{
    if (auto host = reinterpret_cast<CreateFn>(XPLMFindSymbol("XPLMCreateInstance")))
        return host(obj, datarefs);
    auto* i = new Instance{obj, {}, {}, {}};
    for (const char** d = datarefs; d && *d; ++d)
    {
        // One zero per name keeps both vectors the same length, as the draw loop indexes them
        // together.
        i->datarefs.push_back(XPLMFindDataRef(*d));
        i->values.push_back(0.0f);
    }
    s_instances.push_back(i);
    return i;
}

void XPLMDestroyInstance(XPLMInstanceRef instance)
{
    if (auto host = reinterpret_cast<DestroyFn>(XPLMFindSymbol("XPLMDestroyInstance")))
        return host(instance);
    auto* i = static_cast<Instance*>(instance);
    auto it = std::find(s_instances.begin(), s_instances.end(), i);
    if (it != s_instances.end())
        s_instances.erase(it);
    delete i;
}

void XPLMInstanceSetPosition(XPLMInstanceRef instance, const XPLMDrawInfo_t* position, const float* data)
{
    if (auto host = reinterpret_cast<SetPositionFn>(XPLMFindSymbol("XPLMInstanceSetPosition")))
        return host(instance, position, data);
    auto* i = static_cast<Instance*>(instance);
    // Must hold one float per dataref named at creation; null keeps the earlier values.
    if (data)
        std::copy_n(data, i->values.size(), i->values.begin());
    i->position = *position;
}

void XPLMInstanceInit() { XPLMRegisterDrawCallback(DrawInstances, xplm_Phase_Airplanes, 0, nullptr); }
void XPLMInstanceCleanup() { XPLMUnregisterDrawCallback(DrawInstances, xplm_Phase_Airplanes, 0, nullptr); }
