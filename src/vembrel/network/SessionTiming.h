#pragma once

#include <chrono>

// Periods of the session; tests shorten them.
struct SessionTiming
{
    std::chrono::milliseconds positionPeriod{5000};
    std::chrono::milliseconds observerPositionPeriod{15000};
    std::chrono::milliseconds parametersPeriod{5000};
    std::chrono::milliseconds flightPlanPeriod{30000};
    std::chrono::milliseconds selcalIndicatorDelay{3500};
    // A server that has not answered the login by then is given up: the session ends with an error.
    std::chrono::milliseconds loginTimeout{30000};
    // A logged-in server that sends nothing for this long (pings included) is given up the same way.
    // The session pings it every quarter of this, and gives up after three unanswered pings, so a
    // silent server is noticed within this time.
    std::chrono::milliseconds serverSilenceTimeout{120000};
};
