#pragma once

#include "vembrel/core/PlanePosition.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// Turns the rare position reports of one network aircraft into a smoothly moving drawn position.
// It keeps the two newest samples; every tick the drawn state moves along the segment from where
// it was drawn when the newest report came in to the line through the two samples, running a
// render delay behind the clock, and keeps moving along that line when a report is late.
//
// Time differences are taken as signed 32-bit values of the 32-bit clock, so a report received
// out of order or a clock step backwards never turns into a huge unsigned span, and the time
// elapsed on a segment is never negative.
class Interpolator
{
public:
    enum enExParam
    {
        Latitude = 0,
        Longitude = 1,
        Altitude = 2,
        Pitch = 3,
        Bank = 4,
        Heading = 5,
        Speed = 6,
    };

    static constexpr int kDefaultRenderDelay = 5000;
    static constexpr int kMaxReplayedInterval = 5200;  // longer gaps are replayed in 5 s

    Interpolator();
    ~Interpolator();
    Interpolator(const Interpolator&) = delete;
    Interpolator& operator=(const Interpolator&) = delete;

    // Takes ownership of a new sample.
    void AddPosition(PlanePosition* sample);
    void AddPosition(std::unique_ptr<PlanePosition> sample);
    // Sample `index` (0 newest, 1 previous) or null; valid until the next AddPosition.
    PlanePosition* GetPosition(int index);
    PlanePosition GetPresentPosition() const;
    // The output position, made on first use.
    PlanePosition* GetInterpolatedPosition();
    bool CalculateGoal(uint32_t now);
    double InterpolationGoal(enExParam parameter, uint32_t time) const;
    void CalculatePosition(PlanePosition* out, uint32_t now);
    bool Usable() const;
    void SetRenderDelay(int target, int maxStep);
    int GetRenderDelay() const;

private:
    static double GoalOnLine(const PlanePosition& previous, const PlanePosition& newest, int parameter, uint32_t time);
    PlanePosition* OutputLocked();

    std::deque<std::unique_ptr<PlanePosition>> m_samples;  // newest first, at most two
    PlanePosition m_present;
    PlanePosition m_goal;
    PlanePosition m_delta;
    std::unique_ptr<PlanePosition> m_interpolated;
    bool m_goalDirty = false;
    std::atomic<int32_t> m_renderDelay{kDefaultRenderDelay};
    mutable std::mutex m_mutex;
};
