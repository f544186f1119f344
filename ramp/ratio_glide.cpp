#include "ramp/ratio_glide.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ramp/glide_rounding.h"

namespace zav {
namespace {

// ln 2 in two parts: the high part has its low 32 bits zero, so k × ln2High is
// exact for every k the reductions below make; the low part carries the rest.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kInverseLn2 = 1.44269504088896338700e+00;

// 2^k for a k within the normal exponents, -1022 to 1023.
double powerOfTwo(int k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

} // namespace

// x = k ln 2 + r with |r| ≤ ln 2 / 2, so e^x = 2^k e^r. e^r comes from a
// rational form whose polynomial part c(r) = r − r²(P1 + r²(P2 + …)) makes
// e^r = 1 + 2r / (2 − c) = 1 + r + r·c / (2 − c); the terms are summed from
// the smallest so that the rounding errors stay below one unit in the last
// place. Every operation is one IEEE double operation, rounded to nearest, on
// every build.
double ratioExp(double x) {
  constexpr double overflowAbove = 7.09782712893383973096e+02;   // ln of the largest double
  constexpr double underflowBelow = -7.45133219101941108420e+02; // below half the least subnormal
  constexpr double P1 = 1.66666666666666019037e-01;
  constexpr double P2 = -2.77777777770155933842e-03;
  constexpr double P3 = 6.61375632143793436117e-05;
  constexpr double P4 = -1.65339022054652515390e-06;
  constexpr double P5 = 4.13813679705723846039e-08;
  if (std::isnan(x)) {
    return x;
  }
  if (x > overflowAbove) {
    return std::numeric_limits<double>::infinity();
  }
  if (x < underflowBelow) {
    return 0.0;
  }
  const double kWhole = nearestEven(x * kInverseLn2);
  const int k = static_cast<int>(kWhole);
  const double high = x - kWhole * kLn2High;
  const double low = kWhole * kLn2Low;
  const double r = high - low;
  const double r2 = r * r;
  const double c = r - r2 * (P1 + r2 * (P2 + r2 * (P3 + r2 * (P4 + r2 * P5))));
  const double er = 1.0 - ((low - (r * c) / (2.0 - c)) - high);
  // Scaled in steps that each stay a normal power of two: only the last
  // multiplication can round, into the subnormals or to an infinity.
  if (k > 1023) {
    return er * powerOfTwo(1023) * powerOfTwo(k - 1023);
  }
  if (k < -1021) {
    return er * powerOfTwo(k + 54) * powerOfTwo(-54);
  }
  return er * powerOfTwo(k);
}

// x = 2^k (1 + f) with 1 + f between √2/2 and √2, so ln x = k ln 2 + ln(1 + f).
// With s = f / (2 + f), ln(1 + f) = 2s + 2s³/3 + 2s⁵/5 + … = f − f²/2 + s(f²/2
// + R(s²)), R a polynomial fitted on that range; the small terms are summed
// first and k ln 2 added last in two parts.
double ratioLog(double x) {
  constexpr double Lg1 = 6.666666666666735130e-01;
  constexpr double Lg2 = 3.999999999940941908e-01;
  constexpr double Lg3 = 2.857142874366239149e-01;
  constexpr double Lg4 = 2.222219843214978396e-01;
  constexpr double Lg5 = 1.818357216161805012e-01;
  constexpr double Lg6 = 1.531383769920937332e-01;
  constexpr double Lg7 = 1.479819860511658591e-01;
  if (std::isnan(x) || x < 0.0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (x == 0.0) {
    return -std::numeric_limits<double>::infinity();
  }
  if (std::isinf(x)) {
    return x;
  }
  int k = 0;
  if (x < std::numeric_limits<double>::min()) {
    x *= powerOfTwo(54); // a subnormal made normal, exactly
    k -= 54;
  }
  std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  k += static_cast<int>(bits >> 52) - 1023;
  std::uint64_t fractionBits = bits & ((std::uint64_t{1} << 52) - 1);
  // A mantissa of √2 or more is halved (its exponent made -1), and k counts it.
  constexpr std::uint64_t sqrt2Fraction = 0x6a09e667f3bcdULL;
  std::uint64_t exponentBits = std::uint64_t{1023} << 52;
  if (fractionBits >= sqrt2Fraction) {
    exponentBits = std::uint64_t{1022} << 52;
    k += 1;
  }
  bits = exponentBits | fractionBits;
  const double f = std::bit_cast<double>(bits) - 1.0;
  const double halfSquare = 0.5 * f * f;
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double evenTerms = w * (Lg2 + w * (Lg4 + w * Lg6));
  const double oddTerms = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const double R = oddTerms + evenTerms;
  const double dk = k;
  return dk * kLn2High - ((halfSquare - (s * (halfSquare + R) + dk * kLn2Low)) - f);
}

bool hasGlideRatio(float startValue, float targetValue) {
  return std::isfinite(startValue) && std::isfinite(targetValue) && startValue != 0.0f &&
         targetValue != 0.0f && (startValue < 0.0f) == (targetValue < 0.0f) &&
         startValue != targetValue;
}

void RatioGlide::begin(bool exponentialCurve, float startValue, float targetValue) {
  byRatio = exponentialCurve && hasGlideRatio(startValue, targetValue);
  // The quotient and its logarithm in double precision, once per glide.
  logRatio = byRatio ? ratioLog(static_cast<double>(targetValue) / startValue) : 0.0;
}

float RatioGlide::step(float startValue, float targetValue, float progress) const {
  if (std::isnan(progress)) {
    return startValue;
  }
  double y = startValue * ratioExp(static_cast<double>(progress) * logRatio);
  // The ends as stored now: after a pass-through both are the value passed.
  const double low = startValue < targetValue ? startValue : targetValue;
  const double high = startValue < targetValue ? targetValue : startValue;
  // A NaN y (from an end an infinity passed on made, times an exp that
  // underflowed) goes to the low end with the values below it.
  if (!(y >= low)) {
    y = low;
  }
  if (y > high) {
    y = high;
  }
  return static_cast<float>(y);
}

} // namespace zav
