#pragma once
// Numeric helpers: decimal rounding, a sign-aware power (radio model), clipping and angle ranges.

class MathUtility
{
public:
    // n <= 0 returns x unchanged; otherwise rounds half away from zero to n decimals.
    // |x| * 10^n must stay below 2^31.
    static double RoundDoubleDecimals(double x, int n);
    // |y| < 1e-15 gives 1, |x| < 1e-15 gives 0; a negative base yields the power of its magnitude,
    // negated unless y is an even whole number (so (-4)^0.5 is -2: the radio model relies on it).
    static double Power(double x, double y);
    // min when value < min, else max when value > max, else value (min is tested first).
    static double Clip(double value, double min, double max);
    // Brings an angle into 0..360 by whole turns; a value that is not finite is returned as it is.
    static double Normalise360(double degrees);
    // Brings a longitude or longitude difference into -180..180; not-finite values as they are.
    static double Normalise180(double degrees);
};
