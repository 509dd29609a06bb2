/*
 * Numeric helpers that keep no state. Both angle functions hand NaN and infinities back at once,
 * since no whole turn brings those into range.
 */
#include "common/MathUtility.h"

#include <cmath>
#include <cstdint>

double MathUtility::RoundDoubleDecimals(double x, int n)
{
    if (n <= 0)
        return x;
    const double scale = std::pow(10.0, n);
    // For x = 0.125 and n = 2 this rounds 12.5 to 13, giving 0.13.
    const auto rounded = static_cast<int32_t>(std::round(x * scale));  // half away from zero
    return static_cast<double>(rounded) / scale;
}

double MathUtility::Power(double x, double y)
{
    constexpr double zero = 1e-15;
    if (std::fabs(y) < zero)
        return 1.0;
    if (std::fabs(x) < zero)
        return 0.0;
    const double magnitude = std::fabs(x);
    const double e = y < 0 ? 1.0 / std::exp(-y * std::log(magnitude)) : std::exp(y * std::log(magnitude));
    if (x > 0)
        return e;
    double whole;
    // Half of y is whole only when y is even: (-3)^2 halves to 1.0 and gives 9, (-3)^3 halves to
    // 1.5 and gives -27.
    return std::modf(y / 2.0, &whole) == 0.0 ? e : -e;
}

double MathUtility::Clip(double value, double min, double max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

double MathUtility::Normalise360(double degrees)
{
    if (!std::isfinite(degrees))
        return degrees;
    // Keeps the loops below to a few turns; fmod keeps the sign, so -3700 becomes -100, then 260.
    if (degrees < -3600.0 || degrees > 3600.0)
        degrees = std::fmod(degrees, 360.0);
    while (degrees < 0.0)
        degrees += 360.0;
    while (degrees > 360.0)
        degrees -= 360.0;
    return degrees;
}

double MathUtility::Normalise180(double degrees)
{
    if (!std::isfinite(degrees))
        return degrees;
    if (degrees > 180.0 || degrees < -180.0)
    {
        degrees = std::fmod(degrees, 360.0);
        if (degrees > 180.0)
            degrees -= 360.0;
        else if (degrees < -180.0)
            degrees += 360.0;
    }
    return degrees;
}
