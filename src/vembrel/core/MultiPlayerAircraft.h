#pragma once

#include "vembrel/core/DrawnCells.h"
#include "vembrel/core/Interpolator.h"
#include "vembrel/core/PlanePosition.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// One aircraft of the flight network that the plugin tracks. Made and filled by the traffic
// thread, shared by shared pointer with the simulator thread, which draws it every frame.
//
// The simulator thread reads the drawn position, the model strings, the parameters word and the
// transponder through the accessors below (or the atomic fields): the strings change under the
// record's own lock, so the simulator side never sees them half written. The position it draws every
// frame is handed over without a lock (DrawnPosition), so a frame never waits for the traffic thread.
// The record's lock is taken before its interpolator's.
class MultiPlayerAircraft
{
    // What a frame reads, among the other drawn aircraft's (first: the members below refer into it).
    DrawnCell* const m_cell;

public:
    MultiPlayerAircraft();
    ~MultiPlayerAircraft();
    MultiPlayerAircraft(const MultiPlayerAircraft&) = delete;
    MultiPlayerAircraft& operator=(const MultiPlayerAircraft&) = delete;

    // Distance in nm from the present position to the own aircraft's; also stored in m_distance.
    double CalculateDistance(double ownLatitude, double ownLongitude);

    // Stores a model string and splits it: four characters of type designator (trimmed), the
    // rest is the livery; a string shorter than four characters is the whole type and leaves
    // the livery as it was. Returns true when the string equals the previous one.
    bool SetModel(const std::string& model);
    std::string GetModel() const;
    std::string GetAircraftType() const;
    std::string GetLivery() const;

    PlanePosition GetRenderedPosition() const;
    void SetRenderedPosition(const PlanePosition& position);
    // A reported sample into the interpolator; before the first rendered position the aircraft is
    // drawn where the interpolator presents it.
    void AddPosition(std::unique_ptr<PlanePosition> sample);
    // Where to draw the aircraft: the rendered position, or while none was rendered (longitude 0)
    // the interpolator's present position. One thread reads it (the simulator's), without a lock.
    DrawnPlacement DrawnPosition();
    // What a frame reads of this aircraft (DrawnPosition, the parameters word and the transponder),
    // for the thread that draws it to keep at hand: it stays where it is while the record lives.
    DrawnCell& Drawn() const { return *m_cell; }

    std::string m_callsign;  // set at creation only
    std::atomic<bool> m_removed{false};
    std::atomic<int32_t> m_groundSpeed{0};
    std::atomic<bool>& m_transponderOn;
    std::atomic<int32_t>& m_squawk;  // the code as a decimal number (7000 for 7000)
    std::atomic<uint32_t>& m_planeParams;
    std::string m_model;         // guarded by m_mutex; see GetModel
    std::string m_aircraftType;  // guarded by m_mutex
    std::string m_livery;        // guarded by m_mutex
    uint32_t m_internalId = 0;   // set at registration only
    bool m_infoRequested = false;
    bool m_infoReceived = false;
    bool m_paramsRequested = false;
    bool m_paramsReceived = false;
    std::atomic<bool> m_spawned{false};
    bool m_inSimulator = false;  // simulator thread only
    bool m_testAircraft = false;
    Interpolator m_interpolator;
    PlanePosition m_renderedPosition;  // guarded by m_mutex; see GetRenderedPosition
    std::atomic<uint32_t> m_lastUpdate{0};
    std::atomic<double> m_distance{0.0};

private:
    void PublishDrawnLocked();

    mutable std::mutex m_mutex;
    DrawnPlacement m_published;  // guarded by m_mutex: the placement m_cell holds (published under m_mutex)
};
