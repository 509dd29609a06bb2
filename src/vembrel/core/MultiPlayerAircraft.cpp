/*
 * Carries an aircraft's reported samples to the thread that draws it, through a cell taken at
 * construction and given back at destruction. AddPosition passes a sample to the interpolator, and
 * SetRenderedPosition stores what was computed from it. Both can end in PublishDrawnLocked, which
 * picks the position to show and publishes it to the cell if it changed. DrawnPosition reads that
 * cell without m_mutex, while the model strings and the rendered position are copied in and out
 * under it.
 */
#include "vembrel/core/MultiPlayerAircraft.h"

#include "common/GeoUtility.h"
#include "common/StringUtility.h"

MultiPlayerAircraft::MultiPlayerAircraft()
    : m_cell(DrawnCells::Take()), m_transponderOn(m_cell->transponderOn), m_squawk(m_cell->squawk),
      m_planeParams(m_cell->planeParams)
{
}

// m_transponderOn, m_squawk and m_planeParams refer into this cell, so a caller that kept one of
// them or the Drawn() reference must be done with it by now.
MultiPlayerAircraft::~MultiPlayerAircraft() { DrawnCells::Give(m_cell); }

double MultiPlayerAircraft::CalculateDistance(double ownLatitude, double ownLongitude)
{
    const PlanePosition present = m_interpolator.GetPresentPosition();
    const double distance =
        GeoUtility::GetDistanceNm(present.m_latitude, present.m_longitude, ownLatitude, ownLongitude);
    m_distance.store(distance);
    return distance;
}

bool MultiPlayerAircraft::SetModel(const std::string& model)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compared before the assignment below, which would otherwise make every call report an
    // unchanged model.
    const bool same = model == m_model;
    m_model = model;
    if (model.size() >= 4)
    {
        std::string type = model.substr(0, 4);
        // Trimmed after the cut, so padding still counts towards the four characters: "PC9 RED"
        // gives type "PC9" and livery "RED".
        StringUtility::Trim(type);
        m_aircraftType = type;
        m_livery = model.substr(4);
    }
    else
    {
        m_aircraftType = model;
    }
    return same;
}

std::string MultiPlayerAircraft::GetModel() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_model;
}

std::string MultiPlayerAircraft::GetAircraftType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aircraftType;
}

std::string MultiPlayerAircraft::GetLivery() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_livery;
}

PlanePosition MultiPlayerAircraft::GetRenderedPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_renderedPosition;
}

void MultiPlayerAircraft::SetRenderedPosition(const PlanePosition& position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_renderedPosition = position;
    PublishDrawnLocked();
}

void MultiPlayerAircraft::AddPosition(std::unique_ptr<PlanePosition> sample)
{
    m_interpolator.AddPosition(std::move(sample));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once a rendered position exists, a new sample alone does not move the drawn aircraft; the
    // next SetRenderedPosition does.
    if (m_renderedPosition.m_longitude == 0.0)
        PublishDrawnLocked();
}

DrawnPlacement MultiPlayerAircraft::DrawnPosition() { return m_cell->placement.Read(); }

void MultiPlayerAircraft::PublishDrawnLocked()
{
    const PlanePosition p =
        m_renderedPosition.m_longitude != 0.0 ? m_renderedPosition : m_interpolator.GetPresentPosition();
    const DrawnPlacement placement{p.m_latitude,
                                   p.m_longitude,
                                   p.m_altitude,
                                   static_cast<float>(p.m_pitch),
                                   static_cast<float>(p.m_bank),
                                   static_cast<float>(p.m_heading),
                                   p.m_onGround};
    // An aircraft at rest is placed again and again where it stands: publishing that would only
    // take the cache lines the simulator thread reads every frame away from it.
    if (placement == m_published)
        return;
    // Both callers hold m_mutex, so this copy and the cell change together and the comparison
    // above is always against the last published placement.
    m_published = placement;
    m_cell->placement.Publish(placement);
}
