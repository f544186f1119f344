// The kinds of value ramp modules glide, as a host knows them: one row per
// kind class of modules/manifest.txt. A host finds a module's row from the
// module's own identity, its module name in the manifest, never from its pin
// types: two kinds may share a pin type and glide differently.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/host_interface.h"

namespace zav::host {

// How a kind's values sit on pins 2 and 3, and so how they are set, read,
// parsed and shown.
enum class ValueForm { Float, Int, Bool, Text, List };

// The arithmetic a glide of the kind follows: the glide model the fuzzers'
// oracle judges it by (fuzz/glide_model.h).
enum class GlideRule {
  StraightLine,
  WholeNumbers,
  HalfwaySwitch,
  CharacterCodes,
  ListItems,
  DownwardOnly, // the test-only RampFallingFloat: a straight line down, a rise at once
};

struct ValueKind {
  std::string_view kindClass; // the kind column of modules/manifest.txt
  std::string_view name;      // the name of pins 2 and 3, and what people call the kind
  PinDataType pinType;        // the data type of pins 2 and 3
  ValueForm form;
  GlideRule rule;
  // A value a check glides to from the value a new module holds: a number
  // (for List, an item's value) or, for Text, a text.
  double sample;
  const char* sampleText;
};

// The kinds, one row each: a new kind's row goes here, its glide rule above.
inline constexpr ValueKind kValueKinds[] = {
    {"RampFloat", "Float", PinDataType::Float, ValueForm::Float, GlideRule::StraightLine, 10.5,
     nullptr},
    {"RampInt", "Int", PinDataType::Int, ValueForm::Int, GlideRule::WholeNumbers, 7, nullptr},
    {"RampBool", "Bool", PinDataType::Bool, ValueForm::Bool, GlideRule::HalfwaySwitch, 1, nullptr},
    {"RampText", "Text", PinDataType::Text, ValueForm::Text, GlideRule::CharacterCodes, 0,
     "validator"},
    {"RampList", "List", PinDataType::List, ValueForm::List, GlideRule::ListItems, 3, nullptr},
    {"RampFallingFloat", "Float", PinDataType::Float, ValueForm::Float, GlideRule::DownwardOnly,
     -10.5, nullptr},
};

// The items of a Curve module's pin 5 "Curve", in the order of their values:
// the curve a glide follows. Every Curve module lists the four shapes of the
// progress table; those whose manifest row says eases+exponential go on to
// Exponential, a glide by ratio. A value beyond a module's list is Linear.
inline constexpr const char* kCurveListText = "Linear,Ease In,Ease Out,Ease In-Out";
inline constexpr std::int32_t kCurveCount = 4;
inline constexpr const char* kExponentialCurveListText =
    "Linear,Ease In,Ease Out,Ease In-Out,Exponential";
inline constexpr std::int32_t kExponentialCurve = 4;

// The row of a kind class, or nullptr.
const ValueKind* valueKindOfClass(std::string_view kindClass);
// The kind of the module with this module name, from its row in the manifest;
// nullptr for a module the manifest does not list.
const ValueKind* valueKindOfModule(std::string_view moduleName);
// Whether the module with this module name is a Curve module, with pin 5
// "Curve", from its row in the manifest; false for a module it does not list.
bool hasCurvePin(std::string_view moduleName);
// The number of curves its pin 5 lists (kCurveCount, or one more with
// Exponential); 0 for a module without pin 5 or one the manifest does not list.
std::int32_t curveCountOf(std::string_view moduleName);
// Its pin 5's list text, kCurveListText or kExponentialCurveListText; nullptr
// without pin 5.
const char* curveListTextOf(std::string_view moduleName);
// Whether it has pin 6 "Gliding", from its row in the manifest.
bool hasGlidingPin(std::string_view moduleName);
// The pins it declares: 5, 6 with "Curve", 7 with "Gliding" too.
std::int32_t pinCountOf(std::string_view moduleName);

} // namespace zav::host
