// One kit aircraft: model choice, position, animation values, and its instance in the simulator.
#include "KitInternal.h"

#include "XPLMGraphics.h"
#include "XPLMProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace XPMP2
{

namespace
{
template <size_t N>
void CopyText(char (&out)[N], const std::string& text)
{
    // strncpy leaves the array unterminated when the text has N - 1 characters or more, so the
    // last byte is set separately. With N = 5, "ABCDEFG" is cut to "ABCD".
    std::strncpy(out, text.c_str(), N - 1);
    out[N - 1] = '\0';
}
}  // namespace

// Registers the aircraft with the kit and picks its model, by the name in cslId or else by
// matching. With no model loaded the aircraft still exists and is listed, but DoDraw shows nothing
// until ChangeModel finds one.
Aircraft::Aircraft(const std::string& icaoType, const std::string& icaoAirline, const std::string& livery,
                   XPMPPlaneID modeS_id, const std::string& cslId)
{
    KitState& k = Kit();
    drawInfo = XPLMDrawInfo_t{static_cast<int>(sizeof(XPLMDrawInfo_t)), 0, 0, 0, 0, 0, 0};
    // Made while the frame loop walks the aircraft: updated from the next frame on.
    if (k.walking)
        SkipWalk(k.walk);
    // Zero asks the kit for an id; the counter starts at 0x010000, so the first such aircraft gets
    // that and the next 0x010001.
    m_modeS_id = modeS_id ? modeS_id : k.nextModeS++;
    CopyText(acInfoTexts.icaoAcType, icaoType);
    CopyText(acInfoTexts.icaoAirline, icaoAirline);
    if (!k.initialised)
        Log(logWARN, "Aircraft created before the kit was initialised");
    if (!cslId.empty())
    {
        for (size_t i = 0; i < k.models.size(); ++i)
            if (k.models[i].name == cslId)
            {
                m_modelIdx = static_cast<int>(i);
                m_modelName = cslId;
                m_modelIcao = k.models[i].keys.front().icao;
            }
    }
    if (m_modelIdx < 0)
        ChangeModel(icaoType, icaoAirline, livery);
    k.aircraft.push_back(this);
    k.listChanged = true;
}

Aircraft::~Aircraft()
{
    // The instance goes first, while its handle is still known; nothing else would release it.
    DestroyInstance();
    if (hProbe)
        XPLMDestroyProbe(hProbe);
    hProbe = nullptr;
    auto& all = Kit().aircraft;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Erasing shifts the later entries, so a frame loop in progress must start its walk again.
    Kit().listChanged = true;
}

std::string Aircraft::GetFlightId() const { return label; }
void Aircraft::SetInvalid()
{
    m_valid = false;
    DestroyInstance();
}
void Aircraft::SetVisible(bool bVisible)
{
    m_visible = bVisible;
    if (!bVisible)
        DestroyInstance();
}
void Aircraft::SetRender(bool bRender)
{
    m_render = bRender;
    if (!bRender)
        DestroyInstance();
}
float Aircraft::GetAoA() const { return 0.0f; }
float Aircraft::GetLift() const { return 0.0f; }
std::string Aircraft::SoundGetName(int, float& volAdj) const
{
    volAdj = 1.0f;
    return "";
}
void Aircraft::ComputeMapLabel() {}
void Aircraft::SetTcasTargetIdx(int) {}
void Aircraft::SoundSetup() {}
void Aircraft::SoundUpdate() {}
void Aircraft::SoundRemoveAll() {}

// Stores the request, then takes the best index from MatchModel. The return value is the match
// quality, 1 (exact) to 5 (any model), or 0 when the library is empty.
int Aircraft::ChangeModel(const std::string& icaoType, const std::string& icaoAirline, const std::string& livery)
{
    m_icaoType = icaoType;
    m_icaoAirline = icaoAirline;
    m_livery = livery;
    int quality = 0;
    int idx = MatchModel(icaoType, icaoAirline, livery, &quality);
    // An unchanged index keeps the instance, so a new livery that resolves to the same model
    // causes no rebuild.
    if (idx != m_modelIdx)
        DestroyInstance();
    m_modelIdx = idx;
    // Lets DoDraw try again after the host refused an instance.
    m_instanceFailed = false;
    if (idx >= 0)
    {
        m_modelName = Kit().models[static_cast<size_t>(idx)].name;
        // This is the type of the model's first key, which need not be the key that matched.
        // front() is valid because ReadPackage adds no model without keys.
        m_modelIcao = Kit().models[static_cast<size_t>(idx)].keys.front().icao;
    }
    else
    {
        m_modelName.clear();
        m_modelIcao.clear();
    }
    if (Kit().logModelMatching)
        Log(logINFO, "Model match for " + icaoType + " " + icaoAirline + " " + livery + ": " +
                         (idx >= 0 ? m_modelName : std::string("none")) + " (quality " + std::to_string(quality) + ")");
    return quality;
}

void Aircraft::SetLocation(double lat, double lon, double alt_ft)
{
    m_lat = lat;
    m_lon = lon;
    m_altFt = alt_ft;
    double x, y, z;
    // The host wants metres: 1000 ft become 304.8 m. The degrees and feet are kept as given, so
    // GetLocation returns them without the rounding of the float draw position.
    XPLMWorldToLocal(lat, lon, alt_ft * 0.3048, &x, &y, &z);
    drawInfo.x = static_cast<float>(x);
    drawInfo.y = static_cast<float>(y);
    drawInfo.z = static_cast<float>(z);
}

void Aircraft::GetLocation(double& lat, double& lon, double& alt_ft) const
{
    lat = m_lat;
    lon = m_lon;
    alt_ft = m_altFt;
}

#if defined(XPLM300)
void Aircraft::SetOnGrnd(bool on_grnd, float setTime)
{
    // Only the change from air to ground starts the touch-down signal. With setTime 0.5 at 100 s,
    // DoFrame reports 1 until 100.5 s; a NaN or infinite setTime starts none.
    if (on_grnd && !m_onGrnd && std::isfinite(setTime))
        m_touchDownUntil = XPLMGetElapsedTime() + setTime;
    m_onGrnd = on_grnd;
}
#endif

void Aircraft::SetEngineRotRpm(float rpm)
{
    // One revolution is 2 pi radians, so 60 rpm give about 6.28 rad/s. Engine and propeller share
    // the value.
    float rad = rpm * static_cast<float>(M_PI) / 30.0f;
    v[V_ENGINES_ENGINE_ROTATION_SPEED_RPM] = v[V_ENGINES_PROP_ROTATION_SPEED_RPM] = rpm;
    v[V_ENGINES_ENGINE_ROTATION_SPEED_RAD_SEC] = v[V_ENGINES_PROP_ROTATION_SPEED_RAD_SEC] = rad;
}

void Aircraft::SetEngineRotRad(float rad)
{
    float rpm = rad * 30.0f / static_cast<float>(M_PI);
    v[V_ENGINES_ENGINE_ROTATION_SPEED_RPM] = v[V_ENGINES_PROP_ROTATION_SPEED_RPM] = rpm;
    v[V_ENGINES_ENGINE_ROTATION_SPEED_RAD_SEC] = v[V_ENGINES_PROP_ROTATION_SPEED_RAD_SEC] = rad;
}

void Aircraft::SetEngineRotAngle(float deg)
{
    v[V_ENGINES_ENGINE_ROTATION_ANGLE_DEG] = v[V_ENGINES_PROP_ROTATION_ANGLE_DEG] = deg;
}

void Aircraft::DoFrame(float elapsed, int counter, unsigned walk, [[maybe_unused]] float elapsedTime)
{
    // Stamped before UpdatePosition, so that a walk restarted by that very call doesn't update
    // this aircraft twice in one frame.
    m_lastWalk = walk;
    if (!m_valid)
        return;
    UpdatePosition(elapsed, counter);
#if defined(XPLM300)
    // The SDK 4 kit shows touch-downs and weight on wheels itself; the older kit leaves them to the plugin.
    v[V_MISC_TOUCH_DOWN] = elapsedTime < m_touchDownUntil ? 1.0f : 0.0f;
    v[V_CONTROLS_WEIGHT_ON_WHEELS] = m_onGrnd ? 1.0f : 0.0f;
#endif
}

// Brings the instance in line with the current state: removes it when nothing should show,
// replaces it after a model change, creates it on first need, then moves it.
void Aircraft::DoDraw()
{
    if (!m_valid || !m_visible || !m_render || m_modelIdx < 0)
    {
        DestroyInstance();
        return;
    }
    if (m_instanceFailed)
        return;
    XPLMObjectRef obj = ModelObject(m_modelIdx);
    if (!obj)
        return;
    if (m_instance && m_instanceModel != m_modelIdx)
        DestroyInstance();
    if (!m_instance)
    {
        m_instance = XPLMCreateInstance(obj, Kit().animNamesZ.data());
        m_instanceModel = m_modelIdx;
        if (!m_instance)
        {
            // Remembered so that a refusal is neither retried nor logged again each frame;
            // ChangeModel clears it.
            m_instanceFailed = true;
            Log(logERR, "The host refused an instance for model " + m_modelName);
            return;
        }
    }
    // The values must be in the order of the dataref names given to XPLMCreateInstance, which is
    // the V_ index order.
    XPLMInstanceSetPosition(m_instance, &drawInfo, v.data());
}

// Repeated calls do nothing more, because the handle is null after the first.
void Aircraft::DestroyInstance()
{
    if (m_instance)
        XPLMDestroyInstance(m_instance);
    m_instance = nullptr;
    m_instanceModel = -1;
}

}  // namespace XPMP2
