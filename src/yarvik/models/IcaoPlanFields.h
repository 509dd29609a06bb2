#pragma once
// The network sends a filed plan's speed, level and remarks as the pilot typed them into a network
// client ("450", "FL350", "35000", "/V/ TCAS"); an ICAO flight plan message writes them coded
// (N0450, F350, RMK/TCAS). These turn the network's forms into the ICAO ones and leave values that
// are already coded as they are.

#include <QString>

namespace IcaoPlanFields
{
// Item 15 speed: knots alone (450) become N0450; N0450, K0830, M082 stay.
QString cruisingSpeed(const QString& speed);
// Item 15 level: FL350 and 350 become F350; feet (35000, 5000) become F350 from 18000 ft up and
// A050 below; F350, A045, S1130, M0840 and VFR stay.
QString cruisingLevel(const QString& level);
// Item 18: the network's voice tags (/V/, /R/, /T/) are not ICAO and go; free text that is no
// "INDICATOR/..." item becomes RMK/ text; nothing left gives 0, ICAO's "no other information".
QString otherInformation(const QString& remarks);
}
