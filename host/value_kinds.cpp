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

} // namespace zav::host
