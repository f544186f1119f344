#include "ramp/ramp_table.h"

namespace zav {
namespace {

// The shapes, each in double precision on x = i × k.
double easeIn(double x) { return x * x; }
double easeOut(double x) { return x * (2.0 - x); }
double easeInOut(double x) { return x * x * (3.0 - 2.0 * x); }

struct ShapedTables {
  RampTable easeIn{&zav::easeIn};
  RampTable easeOut{&zav::easeOut};
  RampTable easeInOut{&zav::easeInOut};
};

const ShapedTables& shapedTables() {
  // Filled on first use; the language makes a second thread wait for the
  // first to finish filling, so every object sees the one complete set.
  static const ShapedTables tables;
  return tables;
}

} // namespace

void fillCurveTables() { shapedTables(); }

const RampTable& curveTable(std::int16_t curveValue) {
  switch (static_cast<Curve>(curveValue)) {
  case Curve::EaseIn:
    return shapedTables().easeIn;
  case Curve::EaseOut:
    return shapedTables().easeOut;
  case Curve::EaseInOut:
    return shapedTables().easeInOut;
  default:
    return kRampTable;
  }
}

} // namespace zav
