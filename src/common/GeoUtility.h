#pragma once
// Great-circle distance on the sphere, in nautical miles (one minute of arc is one mile).

class GeoUtility
{
public:
    // Haversine distance between two points given in degrees.
    static double GetDistanceNm(double lat1, double lon1, double lat2, double lon2);
};
