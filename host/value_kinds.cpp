#include "host/value_kinds.h"

#include <algorithm>
#include <iterator>

#include "modules/deliverables.h"

namespace zav::host {
namespace {

constexpr ValueKind kValueKinds[] = {
    {"RampFloat", "Float", PinDataType::Float, ValueForm::Float, GlideRule::StraightLine, 10.5,
     nullptr},
    {"RampInt", "Int", PinDataType::Int, ValueForm::Int, GlideRule::WholeNumbers, 7, nullptr},
    {"RampBool", "Bool", PinDataType::Bool, ValueForm::Bool, GlideRule::HalfwaySwitch, 1, nullptr},
    {"RampText", "Text", PinDataType::Text, ValueForm::Text, GlideRule::CharacterCodes, 0,
     "validator"},
    {"RampList", "List", PinDataType::List, ValueForm::List, GlideRule::ListItems, 3, nullptr},
};

} // namespace

const ValueKind* valueKindOfClass(std::string_view kindClass) {
  const auto row = std::find_if(std::begin(kValueKinds), std::end(kValueKinds),
                                [&](const ValueKind& kind) { return kind.kindClass == kindClass; });
  return row != std::end(kValueKinds) ? &*row : nullptr;
}

const ValueKind* valueKindOfModule(std::string_view moduleName) {
  const manifest::Deliverable* deliverable = manifest::deliverableNamed(moduleName);
  return deliverable != nullptr ? valueKindOfClass(deliverable->kind) : nullptr;
}

} // namespace zav::host
