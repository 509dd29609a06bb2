#include "vembrel/core/NetworkTrafficEvents.h"

#include "common/GeoUtility.h"
#include "common/LogUtility.h"
#include "common/SystemUtility.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TCASUnit.h"
#include "vembrel/core/Vembrel.h"
#include "vembrel/network/UIClientConnection.h"
#include "vembrel/network/ZARNConnection.h"

#include <memory>

namespace
{
void PostInfo(MultiPlayerManager* m, const std::string& callsign, const std::string& model);
void PostParams(MultiPlayerManager* m, const std::string& callsign, uint32_t word);
void PostDelete(MultiPlayerManager* m, const std::string& callsign);

void PostInfo(MultiPlayerManager* m, const std::string& callsign, const std::string& model)
{
    m->Post([m, callsign, model] {
        auto aircraft = m->FindAircraft(callsign);
        if (!aircraft)
            return;
        const bool same = aircraft->SetModel(model);
        sLog->Info("MultiPlayer: %s using %s livery %s", callsign.c_str(), aircraft->GetAircraftType().c_str(),
                   aircraft->GetLivery().c_str());
        aircraft->m_infoReceived = true;
        if (aircraft->m_paramsReceived && !aircraft->m_spawned && !aircraft->m_removed)
            m->SpawnAircraft(aircraft);
        else if (aircraft->m_spawned && !same)
            m->ChangeAircraftModel(aircraft);
    });
}

void PostParams(MultiPlayerManager* m, const std::string& callsign, uint32_t word)
{
    m->Post([m, callsign, word] {
        auto aircraft = m->FindAircraft(callsign);
        if (!aircraft)
            return;
        sLog->Debug("MultiPlayer: %s params %d", callsign.c_str(), static_cast<int>(word));
        const int delay = aircraft->m_interpolator.GetRenderDelay();
        m->PostDelayed(delay, [m, aircraft, word] {
            aircraft->m_planeParams = word;
            aircraft->m_paramsReceived = true;
            if (aircraft->m_infoReceived && !aircraft->m_spawned && !aircraft->m_removed)
                m->SpawnAircraft(aircraft);
        });
    });
}

void PostDelete(MultiPlayerManager* m, const std::string& callsign)
{
    m->Post([m, callsign] {
        sLog->Info("Net Received Player Delete %s", callsign.c_str());
        if (auto aircraft = m->UnregisterAircraft(callsign))
            m->DespawnAircraft(aircraft);
    });
}
}

NetworkTrafficEvents::NetworkTrafficEvents(MultiPlayerManager* manager) : m_manager(manager) {}

MultiPlayerManager* NetworkTrafficEvents::Manager() const { return m_manager ? m_manager : sMultiPlayerManager; }

void NetworkTrafficEvents::OnNetworkConnected() { Manager()->OnNetworkConnected(); }

void NetworkTrafficEvents::OnNetworkDisconnected() { Manager()->OnNetworkDisconnected(); }

void NetworkTrafficEvents::NetPlayerPositionReceived(const std::string& callsign, double latitude, double longitude,
                                                     double altitude, double pitch, double bank, double heading,
                                                     int groundSpeed, bool onGround, bool transponderOn, int squawk)
{
    MultiPlayerManager* m = Manager();
    m->Post([=] {
        const uint32_t now = MultiPlayerManager::Now();
        if (callsign.empty())
            return;
        const auto [ownLat, ownLon] = sSimulatorData->GetLatLon();
        if (GeoUtility::GetDistanceNm(latitude, longitude, ownLat, ownLon) > m->GetKivVisibilityRange())
            return;
        auto aircraft = m->FindAircraft(callsign);
        if (!aircraft)
        {
            sLog->Info("MultiPlayer: New Aircraft %s", callsign.c_str());
            aircraft = std::make_shared<MultiPlayerAircraft>();
            aircraft->m_callsign = callsign;
            if (!m->RegisterAircraft(aircraft))
                aircraft = m->FindAircraft(callsign);
            if (!aircraft)
                return;
        }
        auto session = CurrentZarnConnection();
        if (!aircraft->m_infoRequested)
        {
            if (session)
                session->Send_PlaneInfoRequest(callsign);
            aircraft->m_infoRequested = true;
        }
        if (!aircraft->m_paramsRequested)
        {
            if (session)
                session->Send_PlaneParamsRequest(callsign);
            aircraft->m_paramsRequested = true;
        }
        auto sample = std::make_unique<PlanePosition>(now);
        sample->m_latitude = latitude;
        sample->m_longitude = longitude;
        sample->m_altitude = altitude;
        sample->m_pitch = pitch;
        sample->m_bank = bank;
        sample->m_heading = heading;
        sample->m_onGround = onGround;
        sample->m_receivedTime = now;
        aircraft->m_groundSpeed = groundSpeed;
        aircraft->m_transponderOn = transponderOn;
        aircraft->m_squawk = squawk;
        aircraft->m_lastUpdate = now;
        aircraft->m_interpolator.AddPosition(std::move(sample));
        aircraft->CalculateDistance();

        if (!sVembrel)
            return;
        TCAS2::tcas_unit& tcas = sVembrel->GetTCAS();
        const int level = tcas.update_track(callsign, latitude, longitude, static_cast<int>(altitude));
        const int verticalSpeed = tcas.get_vspeed(callsign);
        UIClientConnection::Broadcast_DATUM_TCAS_TRAFFIC(callsign, latitude, longitude, static_cast<int>(altitude),
                                                         groundSpeed, static_cast<int>(heading), verticalSpeed,
                                                         transponderOn ? "1" : "0", std::to_string(level));
        if (const int aural = tcas.aural())
            UIClientConnection::Broadcast_DATUM_TCAS_ALERT(aural);
        if (level == 4)
        {
            const std::string code = tcas.resolution_code();
            if (!code.empty() && session)
                session->Send_TcasResolution(callsign, code);
        }
    });
}

void NetworkTrafficEvents::NetPlayerInfoReceived(const std::string& callsign, const std::string& model)
{
    PostInfo(Manager(), callsign, model);
}

void NetworkTrafficEvents::NetPlayerParamsReceived(const std::string& callsign, uint32_t word)
{
    PostParams(Manager(), callsign, word);
}

void NetworkTrafficEvents::NetPlayerDeleteReceived(const std::string& callsign) { PostDelete(Manager(), callsign); }

void NetworkTrafficEvents::TcasResolutionReceived(const std::string& callsign, const std::string& code)
{
    if (sVembrel)
        sVembrel->GetTCAS().update_resolution(callsign, code);
}

void NetworkTrafficEvents::CreateKivTestAircraft(const std::string& callsign, const std::string& model,
                                                 double longitude, double latitude, int heading)
{
    CreateKivTestAircraft(*sMultiPlayerManager, callsign, model, longitude, latitude, heading);
}

void NetworkTrafficEvents::DeleteKivTestAircraft(const std::string& callsign)
{
    DeleteKivTestAircraft(*sMultiPlayerManager, callsign);
}

void NetworkTrafficEvents::SyncKivTestAircraftParam(uint32_t word)
{
    SyncKivTestAircraftParam(*sMultiPlayerManager, word);
}

void NetworkTrafficEvents::CreateKivTestAircraft(MultiPlayerManager& manager, const std::string& callsign,
                                                 const std::string& model, double longitude, double latitude,
                                                 int heading)
{
    MultiPlayerManager* m = &manager;
    m->Post([=] {
        auto aircraft = std::make_shared<MultiPlayerAircraft>();
        aircraft->m_callsign = callsign;
        aircraft->m_infoReceived = true;
        aircraft->m_paramsReceived = true;
        aircraft->m_testAircraft = true;
        aircraft->m_lastUpdate = MultiPlayerManager::Now() + 300000;
        aircraft->m_planeParams = sSimulatorData->m_planeParams.load();
        if (!m->RegisterAircraft(aircraft))
        {
            PostParams(m, callsign, sSimulatorData->m_planeParams.load());
            PostInfo(m, callsign, model);
            return;
        }
        sLog->Info("MultiPlayer: New Aircraft (test) %s", callsign.c_str());
        const uint32_t now = MultiPlayerManager::Now();
        auto first = std::make_unique<PlanePosition>(now);
        first->m_latitude = latitude;
        first->m_longitude = longitude;
        first->m_heading = heading;
        first->m_onGround = true;
        first->m_receivedTime = now;
        auto second = std::make_unique<PlanePosition>(*first);
        second->m_time = now + 5000;
        second->m_receivedTime = now + 5000;
        aircraft->m_interpolator.AddPosition(std::move(first));
        aircraft->m_interpolator.AddPosition(std::move(second));
        PostInfo(m, callsign, model);
    });
}

void NetworkTrafficEvents::DeleteKivTestAircraft(MultiPlayerManager& manager, const std::string& callsign)
{
    PostDelete(&manager, callsign);
}

void NetworkTrafficEvents::SyncKivTestAircraftParam(MultiPlayerManager& manager, uint32_t word)
{
    manager.Post([&manager, word] {
        // Network aircraft keep the word the network sent them.
        manager.ForEachAircraft([word](const std::shared_ptr<MultiPlayerAircraft>& aircraft) {
            if (aircraft->m_testAircraft)
                aircraft->m_planeParams.store(word);
        });
    });
}
