/*
 * Turns network traffic reports and the user interface's preview requests into work on the traffic
 * thread. Positions pass through a mutex-guarded map of waiting reports: an aircraft's first
 * report posts a task, and later ones overwrite its values until the task takes them out. That
 * task finds or registers the aircraft, asks for its model and parameters, adds the sample and
 * updates the TCAS track. Model and parameters arrive separately, and whichever is applied last
 * spawns the aircraft. Connection changes and received TCAS resolutions are passed on directly,
 * without a task posted here.
 */
#include "vembrel/core/NetworkTrafficEvents.h"

#include "common/GeoUtility.h"
#include "common/LogUtility.h"
#include "common/SystemUtility.h"
#include "vembrel/core/ITrafficRequests.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TCASUnit.h"

#include <memory>

namespace
{
void PostInfo(ITrafficRegistry* m, const std::string& callsign, const std::string& model);
void PostParams(ITrafficRegistry* m, const std::string& callsign, uint32_t word);
void PostDelete(ITrafficRegistry* m, const std::string& callsign);

// A reported position received at `now`; the render time line starts at the same moment.
std::unique_ptr<PlanePosition> ReceivedPosition(uint32_t now, double latitude, double longitude, double altitude,
                                                double pitch, double bank, double heading, bool onGround)
{
    auto sample = std::make_unique<PlanePosition>(now);
    sample->m_latitude = latitude;
    sample->m_longitude = longitude;
    sample->m_altitude = altitude;
    sample->m_pitch = pitch;
    sample->m_bank = bank;
    sample->m_heading = heading;
    sample->m_onGround = onGround;
    sample->m_receivedTime = now;
    return sample;
}

// Looks the aircraft up when the task runs: a model for a callsign that is not registered by then
// is dropped and leaves nothing behind.
void PostInfo(ITrafficRegistry* m, const std::string& callsign, const std::string& model)
{
    m->Post([m, callsign, model] {
        auto aircraft = m->FindAircraft(callsign);
        if (!aircraft)
            return;
        // The result matters only for a spawned aircraft, which is changed when SetModel returns
        // false.
        const bool same = aircraft->SetModel(model);
        sLog->Info("MultiPlayer: %s using %s livery %s", callsign.c_str(), aircraft->GetAircraftType().c_str(),
                   aircraft->GetLivery().c_str());
        // Spawning needs both the model and the parameters. If the parameters are still due,
        // PostParams finds this flag set later and spawns the aircraft itself.
        aircraft->m_infoReceived = true;
        if (aircraft->m_paramsReceived && !aircraft->m_spawned && !aircraft->m_removed)
            m->SpawnAircraft(aircraft);
        else if (aircraft->m_spawned && !same)
            m->ChangeAircraftModel(aircraft);
    });
}

void PostParams(ITrafficRegistry* m, const std::string& callsign, uint32_t word)
{
    m->Post([m, callsign, word] {
        auto aircraft = m->FindAircraft(callsign);
        if (!aircraft)
            return;
        sLog->Debug("MultiPlayer: %s params %d", callsign.c_str(), static_cast<int>(word));
        // The word is held back by the interpolator's render delay, so that gear and lights change
        // in step with the positions, which are drawn that much later.
        const int delay = aircraft->m_interpolator.GetRenderDelay();
        m->PostDelayed(delay, [m, aircraft, word] {
            aircraft->m_planeParams = word;
            aircraft->m_paramsReceived = true;
            // Tested after the delay, not before it: the aircraft may have been spawned or removed
            // in the meantime.
            if (aircraft->m_infoReceived && !aircraft->m_spawned && !aircraft->m_removed)
                m->SpawnAircraft(aircraft);
        });
    });
}

void PostDelete(ITrafficRegistry* m, const std::string& callsign)
{
    m->Post([m, callsign] {
        sLog->Info("Net Received Player Delete %s", callsign.c_str());
        // Taking the record out first makes a repeated delete harmless: it gets no record back and
        // despawns nothing.
        if (auto aircraft = m->UnregisterAircraft(callsign))
            m->DespawnAircraft(aircraft);
    });
}
}

NetworkTrafficEvents::NetworkTrafficEvents(ITrafficRegistry& manager, const vembrel::SimulatorData& own,
                                           TCAS2::tcas_unit* tcas, IUIBroadcaster* ui, ITrafficRequests* requests)
    : m_manager(manager), m_own(own), m_tcas(tcas), m_ui(ui), m_requests(requests)
{
}

void NetworkTrafficEvents::OnNetworkConnected() { m_manager.OnNetworkConnected(); }

void NetworkTrafficEvents::OnNetworkDisconnected() { m_manager.OnNetworkDisconnected(); }

void NetworkTrafficEvents::NetPlayerPositionReceived(const std::string& callsign, double latitude, double longitude,
                                                     double altitude, double pitch, double bank, double heading,
                                                     int groundSpeed, bool onGround, bool transponderOn, int squawk)
{
    if (callsign.empty())
        return;
    uint64_t task = 0;  // the task that will handle the report
    {
        // A report still waiting for the traffic thread only takes the newer values: however fast
        // the network reports, at most one task per aircraft waits.
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        const PositionReport report{latitude, longitude,   altitude, pitch,         bank,
                                    heading,  groundSpeed, onGround, transponderOn, squawk};
        const auto waiting = m_waitingPositions.find(callsign);
        if (waiting != m_waitingPositions.end())
        {
            waiting->second.report = report;
            return;
        }
        // The number ties the entry to one task. Say report 1 waits, a delete drops it and a new
        // report enters as 2: task 1 then finds number 2 and leaves it alone, and task 2 handles
        // it after the delete. Counting starts at 1.
        task = ++m_lastTask;
        m_waitingPositions.emplace(callsign, Waiting{report, task});
    }
    ITrafficRegistry* m = &m_manager;
    const vembrel::SimulatorData* own = &m_own;
    TCAS2::tcas_unit* tcas = m_tcas;
    IUIBroadcaster* ui = m_ui;
    ITrafficRequests* requests = m_requests;
    // The task reaches the map, its mutex and m_own through `this`, so this object has to outlive
    // the tasks it has posted.
    const bool posted = m->Post([this, m, own, tcas, ui, requests, callsign, task] {
        PositionReport r;
        {
            std::lock_guard<std::mutex> lock(m_waitingMutex);
            const auto waiting = m_waitingPositions.find(callsign);
            // None, or one that came after a delete (its own task follows the delete's): the
            // aircraft was deleted after this task's report.
            if (waiting == m_waitingPositions.end() || waiting->second.task != task)
                return;
            r = waiting->second.report;
            // Erased under the same lock as the copy: a report arriving after this finds no entry
            // and posts its own task, so its values are not lost.
            m_waitingPositions.erase(waiting);
        }
        const auto [latitude, longitude, altitude, pitch, bank, heading, groundSpeed, onGround, transponderOn, squawk] =
            r;
        // The clock is read when the task runs, so a report that had to wait is stamped with the
        // time of its handling.
        const uint32_t now = ITrafficRegistry::Now();
        const auto [ownLat, ownLon] = own->GetLatLon();
        // Beyond the range no record is made, and a known aircraft is not refreshed either: its
        // m_lastUpdate stays as it was.
        if (GeoUtility::GetDistanceNm(latitude, longitude, ownLat, ownLon) > m->GetKivVisibilityRange())
            return;
        auto aircraft = m->FindAircraft(callsign);
        if (!aircraft)
        {
            sLog->Info("MultiPlayer: New Aircraft %s", callsign.c_str());
            aircraft = std::make_shared<MultiPlayerAircraft>();
            aircraft->m_callsign = callsign;
            // If registration is refused, the record already held under this callsign is used; if
            // there is none, the report is dropped.
            if (!m->RegisterAircraft(aircraft))
                aircraft = m->FindAircraft(callsign);
            if (!aircraft)
                return;
        }
        // The two request flags belong to the record, so an aircraft that is deleted and then seen
        // again is asked again. They are set even when `requests` is null.
        if (!aircraft->m_infoRequested)
        {
            if (requests)
                requests->Send_PlaneInfoRequest(callsign);
            aircraft->m_infoRequested = true;
        }
        if (!aircraft->m_paramsRequested)
        {
            if (requests)
                requests->Send_PlaneParamsRequest(callsign);
            aircraft->m_paramsRequested = true;
        }
        auto sample = ReceivedPosition(now, latitude, longitude, altitude, pitch, bank, heading, onGround);
        aircraft->m_groundSpeed = groundSpeed;
        aircraft->m_transponderOn = transponderOn;
        aircraft->m_squawk = squawk;
        aircraft->m_lastUpdate = now;
        aircraft->AddPosition(std::move(sample));
        const auto [ownLatitude, ownLongitude] = m_own.GetLatLon();
        aircraft->CalculateDistance(ownLatitude, ownLongitude);

        // The user interfaces get traffic only along with a TCAS track: without `tcas`, nothing is
        // broadcast from here even if `ui` is set.
        if (!tcas)
            return;
        // The track is updated before its vertical speed is read, so the speed is asked of a track
        // that has this report.
        const int level = tcas->update_track(callsign, latitude, longitude, static_cast<int>(altitude));
        const int verticalSpeed = tcas->get_vspeed(callsign);
        if (ui)
            ui->Broadcast_DATUM_TCAS_TRAFFIC(callsign, latitude, longitude, static_cast<int>(altitude), groundSpeed,
                                             static_cast<int>(heading), verticalSpeed, transponderOn ? "1" : "0",
                                             std::to_string(level));
        const int aural = tcas->aural();
        if (aural && ui)
            ui->Broadcast_DATUM_TCAS_ALERT(aural);
        // A resolution code is asked for at level 4 alone, and an empty code is not sent.
        if (level == 4)
        {
            const std::string code = tcas->resolution_code();
            if (!code.empty() && requests)
                requests->Send_TcasResolution(callsign, code);
        }
    });
    // Left in the map, the entry would block the aircraft: later reports would only overwrite it
    // and return, with no task to handle them.
    if (!posted)
    {
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        // The lock was free while posting, so the entry may be gone or belong to a newer report.
        // Only the one with this call's number is taken out.
        if (const auto waiting = m_waitingPositions.find(callsign);
            waiting != m_waitingPositions.end() && waiting->second.task == task)
            m_waitingPositions.erase(waiting);
    }
}

void NetworkTrafficEvents::NetPlayerInfoReceived(const std::string& callsign, const std::string& model)
{
    PostInfo(&m_manager, callsign, model);
}

void NetworkTrafficEvents::NetPlayerParamsReceived(const std::string& callsign, uint32_t word)
{
    PostParams(&m_manager, callsign, word);
}

void NetworkTrafficEvents::NetPlayerDeleteReceived(const std::string& callsign)
{
    {
        // A report that came before the delete must not bring the aircraft back after it.
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        m_waitingPositions.erase(callsign);
    }
    // A position task that has already taken its report is not stopped by the erase above; this
    // task, posted later, removes what it made.
    PostDelete(&m_manager, callsign);
}

// Runs on the caller's thread; without a TCAS unit the code is dropped.
void NetworkTrafficEvents::TcasResolutionReceived(const std::string& callsign, const std::string& code)
{
    if (m_tcas)
        m_tcas->update_resolution(callsign, code);
}

// Longitude comes before latitude here, the reverse of NetPlayerPositionReceived.
void NetworkTrafficEvents::CreateKivTestAircraft(const std::string& callsign, const std::string& model,
                                                 double longitude, double latitude, int heading)
{
    ITrafficRegistry* m = &m_manager;
    const vembrel::SimulatorData* own = &m_own;
    m->Post([=] {
        auto aircraft = std::make_shared<MultiPlayerAircraft>();
        aircraft->m_callsign = callsign;
        // With both flags set beforehand nothing has to come from the network, and the PostInfo at
        // the end is enough to spawn the aircraft.
        aircraft->m_infoReceived = true;
        aircraft->m_paramsReceived = true;
        aircraft->m_testAircraft = true;
        // Dated 300000 ms, five minutes, ahead, where a network report would store the current
        // time.
        aircraft->m_lastUpdate = ITrafficRegistry::Now() + 300000;
        aircraft->m_planeParams = own->m_planeParams.load();
        // A callsign already registered keeps its position: it only takes the own aircraft's
        // current word, after the render delay, and the model.
        if (!m->RegisterAircraft(aircraft))
        {
            PostParams(m, callsign, own->m_planeParams.load());
            PostInfo(m, callsign, model);
            return;
        }
        sLog->Info("MultiPlayer: New Aircraft (test) %s", callsign.c_str());
        const uint32_t now = ITrafficRegistry::Now();
        auto first = ReceivedPosition(now, latitude, longitude, 0, 0, 0, heading, true);
        // The same state again, 5000 ms later, so that the aircraft stands still between the two.
        // It has to be copied before `first` is moved away.
        auto second = std::make_unique<PlanePosition>(*first);
        second->m_time = now + 5000;
        second->m_receivedTime = now + 5000;
        aircraft->AddPosition(std::move(first));
        aircraft->AddPosition(std::move(second));
        // Posted last, when the record already has its positions, because this task spawns the
        // aircraft.
        PostInfo(m, callsign, model);
    });
}

void NetworkTrafficEvents::DeleteKivTestAircraft(const std::string& callsign) { PostDelete(&m_manager, callsign); }

void NetworkTrafficEvents::SyncKivTestAircraftParam(uint32_t word)
{
    ITrafficRegistry& manager = m_manager;
    manager.Post([&manager, word] {
        // Network aircraft keep the word the network sent them.
        manager.ForEachAircraft([word](const std::shared_ptr<MultiPlayerAircraft>& aircraft) {
            if (aircraft->m_testAircraft)
                aircraft->m_planeParams.store(word);
        });
    });
}
