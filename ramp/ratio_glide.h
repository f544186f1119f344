// Exponential glides: a glide that moves by equal ratios in equal times, for
// frequencies in Hz, gain factors and cutoffs. Pin 5 value 4 of the Curve
// modules whose kinds keep a start and a target number (Float, Int).
//
// The step reads its progress p from the straight line as a Linear glide does
// and shows startValue × exp(p × r), r = log(targetValue / startValue), in
// double precision, limited to the interval between the ends, then rounded to
// single precision. Only a glide between two finite, non-zero numbers of the
// same sign that differ has such a ratio; every other glide is Linear.
//
// exp and log are our own (ratioExp, ratioLog below): the C libraries of the
// three builds differ in the last bit of a double for some arguments, and the
// builds must write the same bits. Both are within one unit in the last place.
#pragma once

namespace zav {

// e^x in double precision, within one unit in the last place; an infinity for
// x above the double range, 0 below it, a NaN for a NaN.
double ratioExp(double x);
// The natural logarithm in double precision, within one unit in the last
// place; −infinity for 0, a NaN for a negative number or a NaN, +infinity for
// +infinity.
double ratioLog(double x);

// Whether a glide from `startValue` to `targetValue` (as stored, single
// precision) has a ratio to move by: both finite, non-zero, of the same sign
// and different.
bool hasGlideRatio(float startValue, float targetValue);

// The ratio of the running glide, set at its start only: a pass-through during
// the glide changes its ends but not its ratio.
class RatioGlide {
public:
  // At a glide start: the glide moves by ratio when its curve is Exponential
  // and its ends have a ratio; otherwise it is Linear.
  void begin(bool exponentialCurve, float startValue, float targetValue);
  bool active() const { return byRatio; }

  // The step at `progress` between the ends as stored now: startValue ×
  // exp(progress × r), limited to the closed interval between the ends, in
  // single precision. A progress without a value (a NaN, only from a tick
  // before the glide's start under a Morph Time of 0) shows the start.
  float step(float startValue, float targetValue, float progress) const;

private:
  double logRatio = 0.0;
  bool byRatio = false;
};

} // namespace zav
