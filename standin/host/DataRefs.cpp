// Datarefs: the simulator's catalogue, plugin-owned accessors, and the XPLM data-access calls.
#include "HostState.h"
#include "standin/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace standin
{

namespace
{

// Listeners are kept by dataref name rather than by handle, so they stay registered when the entry
// is removed or redefined. The map is created at the first call.
std::map<std::string, std::vector<std::pair<XPLMDataChanged_f, void*>>>& SharedNotifications()
{
    static std::map<std::string, std::vector<std::pair<XPLMDataChanged_f, void*>>> s;
    return s;
}

// Names a type for error messages. The switch compares the whole value, so a dataref registered
// with several type bits, such as int and float together, comes out as "?".
const char* TypeName(XPLMDataTypeID t)
{
    switch (t)
    {
    case xplmType_Int: return "int";
    case xplmType_Float: return "float";
    case xplmType_Double: return "double";
    case xplmType_IntArray: return "int[]";
    case xplmType_FloatArray: return "float[]";
    case xplmType_Data: return "data";
    default: return "?";
    }
}

// True when the value lives in the entry itself (scalar, ints, floats); false when reads and
// writes have to go through the owning plugin's callbacks.
bool SimOwned(const DataRefEntry& e) { return e.simStorage; }

// A plugin wrote a value: reported unless quiet or unchanged.
void ReportScalarWrite(DataRefEntry& e, double oldValue, double newValue, bool simOwned)
{
    // Writes made while the simulator is the current plugin stay out of the event log. SimSet and
    // SimSetNumber rely on this by switching to kSimulatorId before they write.
    if (e.quiet || State().currentPlugin == kSimulatorId)
        return;
    // The old value is known only for host storage. For a plugin's dataref the caller passes 0 as
    // a filler, so comparing there would hide a genuine write of 0.
    if (simOwned && oldValue == newValue)
        return;
    JsonWriter w;
    w.BeginObject()
        .Key("type")
        .String("dataref_write")
        .Key("name")
        .String(e.name)
        .Key("plugin")
        .Int(State().currentPlugin);
    w.Key("value").Number(newValue).EndObject();
    AddEvent(w.Text());
}

// Makes no check for unchanged values: WriteArray does that for host storage before calling, while
// SetArray reports each non-empty write to a plugin's array. The values come from the caller's
// buffer, which must hold count elements.
template <class T>
void ReportArrayWrite(DataRefEntry& e, const T* values, int offset, int count)
{
    if (e.quiet || State().currentPlugin == kSimulatorId)
        return;
    JsonWriter w;
    w.BeginObject()
        .Key("type")
        .String("dataref_write")
        .Key("name")
        .String(e.name)
        .Key("plugin")
        .Int(State().currentPlugin);
    w.Key("offset").Int(offset).Key("values").BeginArray();
    for (int i = 0; i < count; ++i)
        w.Number(values[i]);
    w.EndArray().EndObject();
    AddEvent(w.Text());
}

void Notify(const DataRefEntry& e)
{
    auto it = SharedNotifications().find(e.name);
    if (it == SharedNotifications().end())
        return;
    // Iterates over a copy, because a callback may share or unshare the same name, and that would
    // invalidate iterators into the live list.
    auto listeners = it->second;
    for (auto& [cb, refcon] : listeners)
        if (cb)
            cb(refcon);
}

// Carries a new value over to the twin that shows the same quantity in another unit. It sets the
// twin's scalar directly: going through StoreScalar would link back to this entry and recurse
// without end. The twin's listeners are therefore not called. A twin that was removed is left
// alone.
void WriteLinked(DataRefEntry& e)
{
    if (e.linkedName.empty())
        return;
    auto it = State().datarefsByName.find(e.linkedName);
    if (it == State().datarefsByName.end() || !it->second->present)
        return;
    DataRefEntry& other = *it->second;
    double v = e.scalar * e.linkFactor;
    // An integer twin rounds down: 122805 kHz times 0.1 is 12280.5 and becomes 12280. The small
    // addend catches products that land just under a whole number, which would otherwise drop to
    // 12279.
    other.scalar = (other.types & xplmType_Int) ? std::floor(v + 1e-9) : v;
}

// Stores a scalar into a simulator-owned dataref, with the linked twin.
void StoreScalar(DataRefEntry& e, double value)
{
    // An int dataref drops the fraction towards zero, so 2.9 is kept as 2 and -2.9 as -2.
    e.scalar = (e.types & xplmType_Int) ? static_cast<double>(static_cast<int>(value)) : value;
    // Narrowed to float precision, so the stored number is one that a float read returns
    // unchanged.
    if (e.types & xplmType_Float)
        e.scalar = static_cast<float>(e.scalar);
    // The twin is updated before the listeners run, so a listener that reads either of the two
    // finds matching values.
    WriteLinked(e);
    Notify(e);
}

// types is a bit mask and one common bit is enough, so an accessor registered as int and float
// passes for both calls. A mismatch is reported as a host error naming the call, and the caller
// then gives up without touching the value.
bool CheckType(DataRefEntry& e, XPLMDataTypeID wanted, const char* call)
{
    if (e.types & wanted)
        return true;
    HostError(std::string(call) + " on '" + e.name + "' whose type is " + TypeName(e.types));
    return false;
}

}  // namespace

// A handle is the address of its DataRefEntry. Removing or unregistering a dataref leaves the
// entry allocated, so an old handle can still be examined here and is turned into null through its
// present flag. The handle must have come from this host.
DataRefEntry* AsEntry(XPLMDataRef ref)
{
    if (!ref)
        return nullptr;
    auto* e = static_cast<DataRefEntry*>(ref);
    return e->present ? e : nullptr;
}

// Creates a simulator-owned dataref, or replaces whatever the name stood for, a plugin's accessor
// included. arraySize matters only for the two array types, whose elements start at zero. The
// returned pointer belongs to the state's list; callers use it to set the scalar or the quiet
// flag.
DataRefEntry* DefineSimDataRef(const std::string& name, XPLMDataTypeID type, size_t arraySize)
{
    auto& st = State();
    DataRefEntry* e;
    auto it = st.datarefsByName.find(name);
    if (it != st.datarefsByName.end())
    {
        // Reset in place rather than replaced, so handles that plugins already hold keep pointing
        // at this dataref while its old values, callbacks and link are dropped.
        e = it->second;
        *e = DataRefEntry{};
    }
    else
    {
        // Each entry has its own allocation, so its address, which serves as the handle, does not
        // move when the list grows.
        st.datarefs.push_back(std::make_unique<DataRefEntry>());
        e = st.datarefs.back().get();
        st.datarefsByName[name] = e;
    }
    e->name = name;
    e->types = type;
    e->present = true;
    e->owner = kSimulatorId;
    if (type == xplmType_IntArray)
        e->ints.assign(arraySize, 0);
    if (type == xplmType_FloatArray)
        e->floats.assign(arraySize, 0.0f);
    return e;
}

// Reads through the public XPLM calls, so a plugin's dataref is answered by its own callbacks. The
// first matching type wins: one that offers both int and float is written as an int.
std::string DataRefValueJson(DataRefEntry& e)
{
    JsonWriter w;
    AsPlugin as(kSimulatorId);
    XPLMDataRef ref = &e;
    if (e.types & xplmType_Int)
    {
        w.Int(XPLMGetDatai(ref));
    }
    else if (e.types & xplmType_Float)
    {
        w.Number(XPLMGetDataf(ref));
    }
    else if (e.types & xplmType_Double)
    {
        w.Number(XPLMGetDatad(ref));
    }
    else if (e.types & xplmType_IntArray)
    {
        // A null buffer asks for the length. At most 64 elements are shown, so an array of 4096
        // yields its first 64, and a negative answer from a plugin's callback is treated as zero.
        int n = std::min(XPLMGetDatavi(ref, nullptr, 0, 0), 64);
        std::vector<int> v(static_cast<size_t>(std::max(n, 0)));
        // The second call's count replaces the first, since the owner may deliver fewer elements
        // than it announced.
        n = XPLMGetDatavi(ref, v.data(), 0, n);
        w.BeginArray();
        for (int i = 0; i < n; ++i)
            w.Int(v[static_cast<size_t>(i)]);
        w.EndArray();
    }
    else if (e.types & xplmType_FloatArray)
    {
        int n = std::min(XPLMGetDatavf(ref, nullptr, 0, 0), 64);
        std::vector<float> v(static_cast<size_t>(std::max(n, 0)));
        n = XPLMGetDatavf(ref, v.data(), 0, n);
        w.BeginArray();
        for (int i = 0; i < n; ++i)
            w.Number(v[static_cast<size_t>(i)]);
        w.EndArray();
    }
    else
    {
        // Byte data and unknown types have no JSON form here and come out as null.
        w.Null();
    }
    return w.Text();
}

// Defines the datarefs the simulator offers at start: scalars first, then arrays, then the links
// between the two sets of radio frequencies. The configuration must be filled in beforehand,
// because the window size is copied from it. The links come last because they look up entries by
// name and need them to exist.
void FillSimulatorCatalogue()
{
    const auto& cfg = State().config;
    // One row of the table. The value is written as a double whatever the dataref's type.
    struct Scalar
    {
        const char* name;
        XPLMDataTypeID type;
        double value;
    };
    // A parked aircraft: engines off, radios on, transponder standby.
    const Scalar scalars[] = {
        {"sim/flightmodel/position/latitude", xplmType_Double, 48.3538},
        {"sim/flightmodel/position/longitude", xplmType_Double, 11.7861},
        {"sim/flightmodel/position/elevation", xplmType_Double, 448.0},
        {"sim/flightmodel/failures/onground_any", xplmType_Int, 1},
        {"sim/cockpit/misc/barometer_setting", xplmType_Float, 29.92},
        {"sim/flightmodel/misc/h_ind", xplmType_Float, 1469.8},
        {"sim/flightmodel2/position/pressure_altitude", xplmType_Double, 1469.8},
        {"sim/weather/aircraft/altimeter_temperature_error", xplmType_Float, 0},
        {"sim/flightmodel/position/theta", xplmType_Float, 0},
        {"sim/flightmodel/position/phi", xplmType_Float, 0},
        {"sim/flightmodel/position/psi", xplmType_Float, 0},
        {"sim/flightmodel/position/groundspeed", xplmType_Float, 0},
        {"sim/cockpit/radios/com1_freq_hz", xplmType_Int, 12280},
        {"sim/cockpit/radios/com1_stdby_freq_hz", xplmType_Int, 12150},
        {"sim/cockpit/radios/com2_freq_hz", xplmType_Int, 12150},
        {"sim/cockpit/radios/com2_stdby_freq_hz", xplmType_Int, 12280},
        {"sim/cockpit2/radios/actuators/com1_frequency_hz_833", xplmType_Int, 122800},
        {"sim/cockpit2/radios/actuators/com1_standby_frequency_hz_833", xplmType_Int, 121500},
        {"sim/cockpit2/radios/actuators/com2_frequency_hz_833", xplmType_Int, 121500},
        {"sim/cockpit2/radios/actuators/com2_standby_frequency_hz_833", xplmType_Int, 122800},
        {"sim/cockpit/switches/audio_panel_out", xplmType_Int, 6},
        {"sim/cockpit2/radios/actuators/audio_selection_com1", xplmType_Int, 1},
        {"sim/cockpit2/radios/actuators/com1_power", xplmType_Int, 1},
        {"sim/cockpit2/radios/actuators/audio_selection_com2", xplmType_Int, 0},
        {"sim/cockpit2/radios/actuators/com2_power", xplmType_Int, 1},
        {"sim/cockpit2/radios/actuators/audio_volume_com1", xplmType_Float, 1.0},
        {"sim/cockpit2/radios/actuators/audio_volume_com2", xplmType_Float, 1.0},
        {"sim/cockpit/radios/transponder_code", xplmType_Int, 1200},
        {"sim/cockpit/radios/transponder_mode", xplmType_Int, 1},
        {"sim/cockpit/radios/transponder_id", xplmType_Int, 0},
        {"sim/cockpit/autopilot/autopilot_mode", xplmType_Int, 0},
        {"sim/cockpit/switches/gear_handle_status", xplmType_Int, 1},
        {"sim/cockpit/electrical/beacon_lights_on", xplmType_Int, 0},
        {"sim/cockpit/electrical/landing_lights_on", xplmType_Int, 0},
        {"sim/cockpit/electrical/nav_lights_on", xplmType_Int, 0},
        {"sim/cockpit/electrical/strobe_lights_on", xplmType_Int, 0},
        {"sim/cockpit/electrical/taxi_light_on", xplmType_Int, 0},
        {"sim/aircraft/engine/acf_num_engines", xplmType_Int, 2},
        {"sim/flightmodel/controls/flaprat", xplmType_Float, 0},
        {"sim/flightmodel/controls/sbrkrqst", xplmType_Float, 0},
        {"sim/time/framerate_period", xplmType_Float, 1.0 / 30},
        {"sim/operation/misc/frame_rate_period", xplmType_Float, 1.0 / 30},
        {"sim/atc/atis_enabled", xplmType_Int, 1},
        {"sim/operation/prefs/replay_mode", xplmType_Int, 0},
        {"sim/graphics/view/plane_render_type", xplmType_Int, 1},
        {"sim/graphics/view/window_width", xplmType_Int, static_cast<double>(cfg.screenWidth)},
        {"sim/graphics/view/window_height", xplmType_Int, static_cast<double>(cfg.screenHeight)},
        {"sim/time/total_running_time_sec", xplmType_Float, 0},
        {"sim/time/paused", xplmType_Int, 0},
        {"sim/operation/override/override_TCAS", xplmType_Int, 0},
        {"sim/cockpit2/tcas/indicators/tcas_num_acf", xplmType_Int, 1},
    };
    // Assigns the scalar directly, without StoreScalar, so nothing is converted or carried to a
    // linked twin. The table therefore has to give both sides of each radio pair in agreement,
    // such as 12280 and 122800.
    for (const auto& s : scalars)
        DefineSimDataRef(s.name, s.type)->scalar = s.value;

    DefineSimDataRef("sim/flightmodel/engine/ENGN_propmode", xplmType_IntArray, 8);
    DefineSimDataRef("sim/flightmodel/engine/ENGN_running", xplmType_IntArray, 8);
    DefineSimDataRef("sim/flightmodel/engine/ENGN_thro", xplmType_FloatArray, 8);
    // TCAS targets: slot 0 is the own aircraft. Written by whoever holds the AI aircraft; shown in snapshots.
    for (const char* name : {"sim/cockpit2/tcas/targets/modeS_id"})
        DefineSimDataRef(name, xplmType_IntArray, 64)->quiet = true;
    for (const char* name : {"sim/cockpit2/tcas/targets/position/lat", "sim/cockpit2/tcas/targets/position/lon",
                             "sim/cockpit2/tcas/targets/position/ele"})
        DefineSimDataRef(name, xplmType_FloatArray, 64)->quiet = true;
    // The table has no column for quiet, so it is set afterwards. The name must already be
    // defined: the map's [] would insert a null pointer for an unknown one, and this line would
    // dereference it.
    State().datarefsByName["sim/cockpit2/tcas/indicators/tcas_num_acf"]->quiet = true;

    // The old radio datarefs count in tens of kHz, the 8.33 ones in kHz: one value seen in two units.
    for (const char* radio : {"com1", "com2"})
    {
        std::string r = radio;
        // Links one direction only, from a to b, so each pair needs two calls with inverse
        // factors.
        auto link = [](const std::string& a, const std::string& b, double factor) {
            auto* e = State().datarefsByName[a];
            e->linkedName = b;
            e->linkFactor = factor;
        };
        std::string oldActive = "sim/cockpit/radios/" + r + "_freq_hz";
        std::string oldStandby = "sim/cockpit/radios/" + r + "_stdby_freq_hz";
        std::string newActive = "sim/cockpit2/radios/actuators/" + r + "_frequency_hz_833";
        std::string newStandby = "sim/cockpit2/radios/actuators/" + r + "_standby_frequency_hz_833";
        // Writing 12280 to the old dataref gives 122800 in the new one; the next line's factor
        // takes 122800 back to 12280.
        link(oldActive, newActive, 10);
        link(newActive, oldActive, 0.1);
        link(oldStandby, newStandby, 10);
        link(newStandby, oldStandby, 0.1);
    }
}

// Defines a dataref from a type given as text. An existing dataref of that name is replaced,
// keeping its handle. On an unknown type nothing is changed, and the reason is stored if error is
// not null.
bool SimDefine(const std::string& name, const std::string& type, std::string* error)
{
    XPLMDataTypeID t = xplmType_Unknown;
    size_t n = 0;
    if (type == "int")
        t = xplmType_Int;
    else if (type == "float")
        t = xplmType_Float;
    else if (type == "double")
        t = xplmType_Double;
    else if (type.rfind("int[", 0) == 0 || type.rfind("float[", 0) == 0)
    {
        t = type[0] == 'i' ? xplmType_IntArray : xplmType_FloatArray;
        // The prefix test above guarantees a bracket, so find succeeds. "int[8]" gives 8.
        n = std::strtoul(type.c_str() + type.find('[') + 1, nullptr, 10);
        // Refuses "int[0]", "int[5000]" and "int[8" without its closing bracket. A negative length
        // wraps to a huge unsigned number and fails the upper limit.
        if (n == 0 || n > 4096 || type.back() != ']')
            t = xplmType_Unknown;
    }
    if (t == xplmType_Unknown)
    {
        if (error)
            *error = "unknown dataref type '" + type + "' (int, float, double, int[N], float[N])";
        return false;
    }
    DefineSimDataRef(name, t, n);
    return true;
}

// Only marks the dataref as absent. The entry and its map slot remain, so old handles are
// recognised as dead and a later definition brings the same handle back to life. Removing it a
// second time answers false.
bool SimRemove(const std::string& name)
{
    auto it = State().datarefsByName.find(name);
    if (it == State().datarefsByName.end() || !it->second->present)
        return false;
    it->second->present = false;
    return true;
}

// Converts one number to the dataref's type and sends it through the public setters, so a plugin's
// write callback runs for its own datarefs. True means the dataref exists and has a numeric type;
// it does not say that the owner accepted the value.
bool SimSetNumber(const std::string& name, double value)
{
    auto it = State().datarefsByName.find(name);
    if (it == State().datarefsByName.end() || !it->second->present)
        return false;
    DataRefEntry& e = *it->second;
    AsPlugin as(kSimulatorId);
    // Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3 and -2.5 becomes
    // -3. StoreScalar alone would have cut the fraction off.
    if (e.types & xplmType_Int)
        XPLMSetDatai(&e, static_cast<int>(std::lround(value)));
    else if (e.types & xplmType_Float)
        XPLMSetDataf(&e, static_cast<float>(value));
    else if (e.types & xplmType_Double)
        XPLMSetDatad(&e, value);
    else if (e.types & xplmType_IntArray)
    {
        // A single number given to an array goes into element 0 and leaves the others as they are.
        int v = static_cast<int>(std::lround(value));
        XPLMSetDatavi(&e, &v, 0, 1);
    }
    else if (e.types & xplmType_FloatArray)
    {
        float v = static_cast<float>(value);
        XPLMSetDatavf(&e, &v, 0, 1);
    }
    else
    {
        return false;
    }
    return true;
}

// Sets a dataref from text: a name with an optional index, and one number or a comma-separated
// list. "name[2]" with "0.5,0.7" fills elements 2 and 3. The whole list is parsed before the first
// write, so a bad number in the middle changes nothing.
bool SimSet(const std::string& nameIn, const std::string& value, std::string* error)
{
    // Stores the reason if the caller wants one and returns false, so each failing check can be a
    // single return statement.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::string name = nameIn;
    int index = -1;
    size_t bracket = name.find('[');
    if (bracket != std::string::npos)
    {
        if (name.back() != ']')
            return fail("bad index in '" + nameIn + "'");
        char* end = nullptr;
        long idx = std::strtol(name.c_str() + bracket + 1, &end, 10);
        // The number has to end exactly at the closing bracket: "x[3]" passes, while "x[3a]" stops
        // early and is refused, as is a negative index.
        if (end != name.c_str() + name.size() - 1 || idx < 0)
            return fail("bad index in '" + nameIn + "'");
        index = static_cast<int>(idx);
        name = name.substr(0, bracket);
    }
    auto it = State().datarefsByName.find(name);
    if (it == State().datarefsByName.end() || !it->second->present)
        return fail("unknown dataref '" + name + "'");
    DataRefEntry& e = *it->second;
    std::vector<double> numbers;
    size_t pos = 0;
    // The limit includes the position just past the end, so an empty value or a trailing comma
    // yields an empty part. "1," is thus refused instead of being read as a list of one.
    while (pos <= value.size())
    {
        size_t comma = value.find(',', pos);
        std::string part = value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        double d = std::strtod(part.c_str(), &end);
        // strtod must consume the whole part, which rejects "12abc"; the finite test rejects "inf"
        // and "nan", which strtod accepts.
        if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(d))
            return fail("'" + value + "' is not a number" + (numbers.empty() ? "" : " list"));
        numbers.push_back(d);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    bool isArray = (e.types & (xplmType_IntArray | xplmType_FloatArray)) != 0;
    // A scalar takes neither an index nor a list, so "name[0]" fails for it even with a single
    // number.
    if (!isArray && (index >= 0 || numbers.size() != 1))
        return fail("'" + name + "' takes one number");
    AsPlugin as(kSimulatorId);
    if (!isArray)
        return SimSetNumber(name, numbers[0]);
    int offset = index < 0 ? 0 : index;
    int size = (e.types & xplmType_IntArray) ? XPLMGetDatavi(&e, nullptr, 0, 0) : XPLMGetDatavf(&e, nullptr, 0, 0);
    // Host arrays are checked here because WriteArray would silently clip: with 8 elements, index
    // 6 and three values need 9 and fail. A plugin's array is not checked, since its own callback
    // decides what to do with the range.
    if (offset + static_cast<int>(numbers.size()) > size && SimOwned(e))
        return fail("'" + nameIn + "' has only " + std::to_string(size) + " values");
    if (e.types & xplmType_IntArray)
    {
        std::vector<int> v;
        for (double d : numbers)
            v.push_back(static_cast<int>(std::lround(d)));
        XPLMSetDatavi(&e, v.data(), offset, static_cast<int>(v.size()));
    }
    else
    {
        std::vector<float> v(numbers.begin(), numbers.end());
        XPLMSetDatavf(&e, v.data(), offset, static_cast<int>(v.size()));
    }
    return true;
}

// Reads one number. The index counts only for arrays. The result is empty for an unknown or
// removed name, for byte data, and for an array element that could not be read.
std::optional<double> SimGet(const std::string& name, int index)
{
    auto it = State().datarefsByName.find(name);
    if (it == State().datarefsByName.end() || !it->second->present)
        return std::nullopt;
    DataRefEntry& e = *it->second;
    AsPlugin as(kSimulatorId);
    if (e.types & xplmType_Int)
        return XPLMGetDatai(&e);
    if (e.types & xplmType_Float)
        return XPLMGetDataf(&e);
    if (e.types & xplmType_Double)
        return XPLMGetDatad(&e);
    if (e.types & xplmType_IntArray)
    {
        int v = 0;
        // Asking for one element must deliver exactly one. Host storage answers 0 for a negative
        // index or one at or past the end.
        if (XPLMGetDatavi(&e, &v, index, 1) != 1)
            return std::nullopt;
        return v;
    }
    if (e.types & xplmType_FloatArray)
    {
        float v = 0;
        if (XPLMGetDatavf(&e, &v, index, 1) != 1)
            return std::nullopt;
        return v;
    }
    return std::nullopt;
}

}  // namespace standin

using namespace standin;

// The handle returned is the entry's address, the same for each lookup of a name. A removed
// dataref is not found until it is defined or registered again.
XPLM_API XPLMDataRef XPLMFindDataRef(const char* inDataRefName)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inDataRefName)
        return nullptr;
    auto it = State().datarefsByName.find(inDataRefName);
    if (it == State().datarefsByName.end() || !it->second->present)
        return nullptr;
    return it->second;
}

// A null handle or one whose dataref was removed counts as not writable.
XPLM_API int XPLMCanWriteDataRef(XPLMDataRef inDataRef)
{
    STANDIN_SIM_THREAD_ONLY();
    DataRefEntry* e = AsEntry(inDataRef);
    return e && e->writable ? 1 : 0;
}

XPLM_API int XPLMIsDataRefGood(XPLMDataRef inDataRef)
{
    STANDIN_SIM_THREAD_ONLY();
    // A handle that went bad becomes good again once the same name is defined or registered anew,
    // because the entry is reused.
    return AsEntry(inDataRef) ? 1 : 0;
}

XPLM_API XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef)
{
    STANDIN_SIM_THREAD_ONLY();
    DataRefEntry* e = AsEntry(inDataRef);
    return e ? e->types : xplmType_Unknown;
}

namespace
{

// The scalar accessors of one type: the host's own storage, or the owning plugin's callbacks.
template <class T, class Read>
T GetScalar(XPLMDataRef ref, XPLMDataTypeID type, const char* call, Read DataRefEntry::*read)
{
    DataRefEntry* e = AsEntry(ref);
    if (!e || !CheckType(*e, type, call))
        return 0;
    if (SimOwned(*e))
        return static_cast<T>(e->scalar);
    // An accessor may declare a type without supplying its read callback; such a read gives 0.
    if (!(e->*read))
        return 0;
    // The callback runs with the owner as current plugin, so writes or registrations it makes are
    // credited to the owner and not to the plugin that is reading.
    AsPlugin as(e->owner);
    return (e->*read)(e->readRefcon);
}

template <class T, class Write>
void SetScalar(XPLMDataRef ref, T value, XPLMDataTypeID type, const char* call, Write DataRefEntry::*write)
{
    DataRefEntry* e = AsEntry(ref);
    if (!e || !CheckType(*e, type, call))
        return;
    if (SimOwned(*e))
    {
        // The old value has to be taken before StoreScalar overwrites it, since the report
        // compares the two.
        double old = e->scalar;
        // Listeners run inside this call, so events they cause are logged ahead of the one for
        // this write.
        StoreScalar(*e, value);
        ReportScalarWrite(*e, old, value, true);
        return;
    }
    // Reported before the checks below and before the owner's callback, so a write attempt on a
    // read-only dataref is logged too. At this point the current plugin is still the writer, which
    // is what the event has to name.
    ReportScalarWrite(*e, 0, value, false);
    if (!e->writable || !(e->*write))
        return;
    AsPlugin as(e->owner);
    (e->*write)(e->writeRefcon, value);
}

// Copies a slice out of host storage and returns how many elements were copied. Without a buffer
// it returns the array's length, whatever offset and max are.
template <class T>
int ReadArray(const std::vector<T>& store, T* out, int offset, int max)
{
    int size = static_cast<int>(store.size());
    if (!out)
        return size;
    if (offset < 0 || offset >= size || max <= 0)
        return 0;
    // Clips to the end: length 8, offset 6 and max 5 copy 2 elements.
    int n = std::min(max, size - offset);
    std::copy_n(store.begin() + offset, n, out);
    return n;
}

// Writes a slice into host storage without ever growing it. Elements beyond the end are dropped:
// length 8, offset 6 and count 5 write 2.
template <class T>
void WriteArray(DataRefEntry& e, std::vector<T>& store, const T* in, int offset, int count)
{
    if (!in || offset < 0 || count <= 0)
        return;
    int size = static_cast<int>(store.size());
    // An offset past the end makes this zero or negative, and the next check returns before any
    // iterator is formed.
    int n = std::min(count, size - offset);
    if (n <= 0)
        return;
    // Compared before the copy, which would make the two ranges equal. Only the clipped part
    // counts.
    bool changed = !std::equal(in, in + n, store.begin() + offset);
    std::copy_n(in, n, store.begin() + offset);
    if (changed)
        ReportArrayWrite(e, in, offset, n);
    // Listeners are told of unchanged writes as well, as StoreScalar does for scalars; only the
    // event log leaves them out.
    Notify(e);
}

// The array accessors of one element type, likewise.
template <class T, class Read>
int GetArray(XPLMDataRef ref, T* out, int offset, int max, XPLMDataTypeID type, const char* call,
             std::vector<T> DataRefEntry::*store, Read DataRefEntry::*read)
{
    DataRefEntry* e = AsEntry(ref);
    if (!e || !CheckType(*e, type, call))
        return 0;
    if (SimOwned(*e))
        return ReadArray(e->*store, out, offset, max);
    if (!(e->*read))
        return 0;
    AsPlugin as(e->owner);
    // A null buffer is passed on as it is, so the owner's callback has to answer the length query
    // itself, and its count is returned unaltered.
    return (e->*read)(e->readRefcon, out, offset, max);
}

template <class T, class Write>
void SetArray(XPLMDataRef ref, T* in, int offset, int count, XPLMDataTypeID type, const char* call,
              std::vector<T> DataRefEntry::*store, Write DataRefEntry::*write)
{
    DataRefEntry* e = AsEntry(ref);
    if (!e || !CheckType(*e, type, call))
        return;
    if (SimOwned(*e))
        return WriteArray(*e, e->*store, in, offset, count);
    // The report reads the buffer, so null or empty writes skip it. They still reach the owner's
    // callback below.
    if (in && count > 0)
        ReportArrayWrite(*e, in, offset, count);
    if (!e->writable || !(e->*write))
        return;
    AsPlugin as(e->owner);
    (e->*write)(e->writeRefcon, in, offset, count);
}

}  // namespace

// The typed calls from here on share the templates above. Each supplies its type bit, its own name
// for error messages and the member holding the matching callback.
XPLM_API int XPLMGetDatai(XPLMDataRef inDataRef)
{
    STANDIN_SIM_THREAD_ONLY();
    return GetScalar<int>(inDataRef, xplmType_Int, "XPLMGetDatai", &DataRefEntry::readInt);
}

XPLM_API void XPLMSetDatai(XPLMDataRef inDataRef, int inValue)
{
    STANDIN_SIM_THREAD_ONLY();
    SetScalar(inDataRef, inValue, xplmType_Int, "XPLMSetDatai", &DataRefEntry::writeInt);
}

XPLM_API float XPLMGetDataf(XPLMDataRef inDataRef)
{
    STANDIN_SIM_THREAD_ONLY();
    return GetScalar<float>(inDataRef, xplmType_Float, "XPLMGetDataf", &DataRefEntry::readFloat);
}

XPLM_API void XPLMSetDataf(XPLMDataRef inDataRef, float inValue)
{
    STANDIN_SIM_THREAD_ONLY();
    SetScalar(inDataRef, inValue, xplmType_Float, "XPLMSetDataf", &DataRefEntry::writeFloat);
}

XPLM_API double XPLMGetDatad(XPLMDataRef inDataRef)
{
    STANDIN_SIM_THREAD_ONLY();
    return GetScalar<double>(inDataRef, xplmType_Double, "XPLMGetDatad", &DataRefEntry::readDouble);
}

XPLM_API void XPLMSetDatad(XPLMDataRef inDataRef, double inValue)
{
    STANDIN_SIM_THREAD_ONLY();
    SetScalar(inDataRef, inValue, xplmType_Double, "XPLMSetDatad", &DataRefEntry::writeDouble);
}

// Null outValues asks for the array's length; otherwise the result is the number of elements
// delivered.
XPLM_API int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax)
{
    STANDIN_SIM_THREAD_ONLY();
    return GetArray(inDataRef, outValues, inOffset, inMax, xplmType_IntArray, "XPLMGetDatavi", &DataRefEntry::ints,
                    &DataRefEntry::readIntArray);
}

XPLM_API void XPLMSetDatavi(XPLMDataRef inDataRef, int* inValues, int inoffset, int inCount)
{
    STANDIN_SIM_THREAD_ONLY();
    SetArray(inDataRef, inValues, inoffset, inCount, xplmType_IntArray, "XPLMSetDatavi", &DataRefEntry::ints,
             &DataRefEntry::writeIntArray);
}

XPLM_API int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax)
{
    STANDIN_SIM_THREAD_ONLY();
    return GetArray(inDataRef, outValues, inOffset, inMax, xplmType_FloatArray, "XPLMGetDatavf", &DataRefEntry::floats,
                    &DataRefEntry::readFloatArray);
}

XPLM_API void XPLMSetDatavf(XPLMDataRef inDataRef, float* inValues, int inoffset, int inCount)
{
    STANDIN_SIM_THREAD_ONLY();
    SetArray(inDataRef, inValues, inoffset, inCount, xplmType_FloatArray, "XPLMSetDatavf", &DataRefEntry::floats,
             &DataRefEntry::writeFloatArray);
}

// Byte data exists only behind a plugin's callbacks. The host keeps no storage for it, so a
// simulator-owned dataref of this type reads as 0 bytes.
XPLM_API int XPLMGetDatab(XPLMDataRef inDataRef, void* outValue, int inOffset, int inMaxBytes)
{
    STANDIN_SIM_THREAD_ONLY();
    DataRefEntry* e = AsEntry(inDataRef);
    if (!e || !CheckType(*e, xplmType_Data, "XPLMGetDatab") || SimOwned(*e) || !e->readData)
        return 0;
    AsPlugin as(e->owner);
    return e->readData(e->readRefcon, outValue, inOffset, inMaxBytes);
}

// Passes the bytes straight to the owner. Unlike the numeric setters it logs no write event, and a
// simulator-owned target is ignored.
XPLM_API void XPLMSetDatab(XPLMDataRef inDataRef, void* inValue, int inOffset, int inLength)
{
    STANDIN_SIM_THREAD_ONLY();
    DataRefEntry* e = AsEntry(inDataRef);
    if (!e || !CheckType(*e, xplmType_Data, "XPLMSetDatab") || SimOwned(*e) || !e->writable || !e->writeData)
        return;
    AsPlugin as(e->owner);
    e->writeData(e->writeRefcon, inValue, inOffset, inLength);
}

// Publishes a dataref that the calling plugin answers through callbacks. A name that is in use, by
// the simulator or a plugin, gives a host error and null. A name whose dataref was removed or
// unregistered is taken over with its old handle, so plugins that looked it up earlier can go on
// using it.
XPLM_API XPLMDataRef XPLMRegisterDataAccessor(const char* inDataName, XPLMDataTypeID inDataType, int inIsWritable,
                                              XPLMGetDatai_f inReadInt, XPLMSetDatai_f inWriteInt,
                                              XPLMGetDataf_f inReadFloat, XPLMSetDataf_f inWriteFloat,
                                              XPLMGetDatad_f inReadDouble, XPLMSetDatad_f inWriteDouble,
                                              XPLMGetDatavi_f inReadIntArray, XPLMSetDatavi_f inWriteIntArray,
                                              XPLMGetDatavf_f inReadFloatArray, XPLMSetDatavf_f inWriteFloatArray,
                                              XPLMGetDatab_f inReadData, XPLMSetDatab_f inWriteData, void* inReadRefcon,
                                              void* inWriteRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    auto& st = State();
    if (!inDataName || !*inDataName)
    {
        HostError("XPLMRegisterDataAccessor without a name");
        return nullptr;
    }
    DataRefEntry* e = nullptr;
    auto it = st.datarefsByName.find(inDataName);
    if (it != st.datarefsByName.end())
    {
        if (it->second->present)
        {
            HostError(std::string("XPLMRegisterDataAccessor: '") + inDataName + "' is already registered");
            return nullptr;
        }
        e = it->second;  // the same handle as before
        *e = DataRefEntry{};
    }
    else
    {
        st.datarefs.push_back(std::make_unique<DataRefEntry>());
        e = st.datarefs.back().get();
        st.datarefsByName[inDataName] = e;
    }
    e->name = inDataName;
    e->types = inDataType;
    e->present = true;
    e->writable = inIsWritable != 0;
    // Remembered so that the read and write callbacks can later run as this plugin, whoever calls
    // them.
    e->owner = st.currentPlugin;
    // Sends the getters and setters to the callbacks instead of the entry's own storage.
    e->simStorage = false;
    e->readInt = inReadInt;
    e->writeInt = inWriteInt;
    e->readFloat = inReadFloat;
    e->writeFloat = inWriteFloat;
    e->readDouble = inReadDouble;
    e->writeDouble = inWriteDouble;
    e->readIntArray = inReadIntArray;
    e->writeIntArray = inWriteIntArray;
    e->readFloatArray = inReadFloatArray;
    e->writeFloatArray = inWriteFloatArray;
    e->readData = inReadData;
    e->writeData = inWriteData;
    e->readRefcon = inReadRefcon;
    e->writeRefcon = inWriteRefcon;
    JsonWriter w;
    w.BeginObject()
        .Key("type")
        .String("dataref_registered")
        .Key("name")
        .String(inDataName)
        .Key("plugin")
        .Int(e->owner)
        .Key("writable")
        .Bool(e->writable)
        .Key("types")
        .Int(inDataType)
        .EndObject();
    AddEvent(w.Text());
    return e;
}

XPLM_API void XPLMUnregisterDataAccessor(XPLMDataRef inDataRef)
{
    STANDIN_SIM_THREAD_ONLY();
    DataRefEntry* e = AsEntry(inDataRef);
    if (!e || SimOwned(*e))
        return;  // unregistering twice is harmless
    // Copied out because the reset below wipes it. The name is put back afterwards, as the map
    // still leads to this entry.
    std::string name = e->name;
    *e = DataRefEntry{};
    e->name = name;
    // Keeps the emptied entry from being taken for simulator-owned storage.
    e->simStorage = false;
    JsonWriter w;
    w.BeginObject().Key("type").String("dataref_unregistered").Key("name").String(name).EndObject();
    AddEvent(w.Text());
}

// Creates the dataref on first use and joins it afterwards; 1 means shared. The sharing plugins
// all work on one simulator-owned value, and a listener is called after each write to it.
XPLM_API int XPLMShareData(const char* inDataName, XPLMDataTypeID inDataType, XPLMDataChanged_f inNotificationFunc,
                           void* inNotificationRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inDataName)
        return 0;
    auto it = State().datarefsByName.find(inDataName);
    if (it != State().datarefsByName.end() && it->second->present)
    {
        // Joining needs exactly the same type, not merely a common bit, and storage held by the
        // host; a plugin's accessor cannot be shared.
        if (it->second->types != inDataType || !SimOwned(*it->second))
            return 0;
    }
    else
    {
        // The call carries no length, so a new shared array gets 64 elements; scalars ignore the
        // number.
        size_t n = (inDataType == xplmType_IntArray || inDataType == xplmType_FloatArray) ? 64 : 0;
        DefineSimDataRef(inDataName, inDataType, n);
    }
    // Duplicates are kept: a function shared twice with the same refcon is called twice per write
    // and has to be unshared twice.
    if (inNotificationFunc)
        SharedNotifications()[inDataName].emplace_back(inNotificationFunc, inNotificationRefcon);
    return 1;
}

// Removes one listener, matched by both function and refcon. The dataref and its value stay, even
// when the last listener has gone.
XPLM_API int XPLMUnshareData(const char* inDataName, XPLMDataTypeID inDataType, XPLMDataChanged_f inNotificationFunc,
                             void* inNotificationRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    (void)inDataType;
    if (!inDataName)
        return 0;
    // For a name nobody has shared, this creates an empty list; the search then finds nothing and
    // the answer is 0.
    auto& list = SharedNotifications()[inDataName];
    auto it = std::find(list.begin(), list.end(), std::make_pair(inNotificationFunc, inNotificationRefcon));
    if (it == list.end())
        return 0;
    list.erase(it);
    return 1;
}
