/*
 * Answers what a host asks about a ramp module, by module name. Each query looks the name up with
 * manifest::deliverableNamed and then reads the row's kind class, curve flags or gliding flag. A
 * kind class is matched to its kValueKinds row by a linear search. A name the manifest does not
 * list gives nullptr, false or 0.
 */
#include "host/value_kinds.h"

#include <algorithm>
#include <iterator>

#include "modules/deliverables.h"

namespace zav::host {

const ValueKind* valueKindOfClass(std::string_view kindClass) {
  const auto row = std::find_if(std::begin(kValueKinds), std::end(kValueKinds),
                                [&](const ValueKind& kind) { return kind.kindClass == kindClass; });
  return row != std::end(kValueKinds) ? &*row : nullptr;
}

const ValueKind* valueKindOfModule(std::string_view moduleName) {
  const manifest::Deliverable* deliverable = manifest::deliverableNamed(moduleName);
  return deliverable != nullptr ? valueKindOfClass(deliverable->kind) : nullptr;
}

bool hasCurvePin(std::string_view moduleName) {
  const manifest::Deliverable* deliverable = manifest::deliverableNamed(moduleName);
  return deliverable != nullptr && deliverable->curvePin;
}

std::int32_t curveCountOf(std::string_view moduleName) {
  const manifest::Deliverable* deliverable = manifest::deliverableNamed(moduleName);
  if (deliverable == nullptr || !deliverable->curvePin) {
    return 0;
  }
  // Exponential adds a fifth item, so a count is 4 or 5.
  return deliverable->exponentialCurve ? kCurveCount + 1 : kCurveCount;
}

const char* curveListTextOf(std::string_view moduleName) {
  switch (curveCountOf(moduleName)) {
  case kCurveCount:
    return kCurveListText;
  case kCurveCount + 1:
    return kExponentialCurveListText;
  // Only a count of 0, meaning no pin 5 or no manifest row, reaches this case.
  default:
    return nullptr;
  }
}

bool hasGlidingPin(std::string_view moduleName) {
  const manifest::Deliverable* deliverable = manifest::deliverableNamed(moduleName);
  return deliverable != nullptr && deliverable->glidingPin;
}

std::int32_t pinCountOf(std::string_view moduleName) {
  // For example, a module with both pins gives 5 + 1 + 1 = 7.
  return 5 + (hasCurvePin(moduleName) ? 1 : 0) + (hasGlidingPin(moduleName) ? 1 : 0);
}

} // namespace zav::host
