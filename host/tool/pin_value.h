// The values on a ramp module's two sides, whatever their kind: parsed from the
// command line, read from and written to the reference host's pins, and shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/host_interface.h"
#include "host/reference_host.h"
#include "host/value_kinds.h"

namespace zav::tool {

// How a module's values are held, parsed and shown: the form of its value
// kind (host/value_kinds.h), found from the module's name.
using host::ValueForm;

// The form's word: "float", "int", "bool", "text" or "list".
const char* formName(ValueForm form);

// One item of an enumerated list, read from the list text as the list module
// reads it: items separated by commas, empty ones skipped, "name=value"
// numbering an item (value read with automatic base) and the following items
// counting on from it.
// Values are the low 16 bits of the item's number, as the modules keep them.
struct ListItem {
  std::string name;
  std::int16_t value;
};
using ListItems = std::vector<ListItem>;

// The module reads the first 999 bytes of a list text (never half a
// character), and a text that names no item (empty, or only commas) gives it
// one item of its own, kNoItemsName with the value 0.
inline constexpr std::size_t kListTextBytes = 999;
inline constexpr const char* kNoItemsName = "<NO LIST>";
ListItems parseListText(const std::string& listText);
// The position of the first item with this value (its low 16 bits), or -1.
int positionOfValue(const ListItems& items, std::int32_t value);

struct PinValue {
  ValueForm form = ValueForm::Float;
  float number = 0.0f;    // Float
  std::int32_t whole = 0; // Int, Bool (any non-zero is true) and List (the item's value)
  std::string text;       // Text

  bool truth() const { return whole != 0; }
};

bool sameValue(const PinValue& a, const PinValue& b);

// Parses a value for a pin of this kind: float, int, bool (true, false, 1, 0),
// any text, or a list item by name or by value. A UsageError names `what`.
PinValue parseValue(const std::string& what, ValueForm form, const std::string& text,
                    const ListItems& items);

// The value as a person reads it: floats with six digits, texts in quotes,
// list items as value and name.
std::string showValue(const PinValue& value, const ListItems& items);
// showValue with a text cut to its first `most` characters and "..." (in
// time linear in `most`, whatever the text's length).
std::string shortValue(const PinValue& value, const ListItems& items, std::size_t most = 60);
// The value exactly, for data files: floats with nine digits, texts as they are.
std::string exactValue(const PinValue& value);
// The list item's name, "" when the value names none.
std::string itemName(const PinValue& value, const ListItems& items);

PinValue readPin(const host::PinCell& cell, ValueForm form);
// Changes the pin as a connection would, reporting the change to the module.
void writePin(host::ReferenceHost& host, host::Instance& instance, std::int32_t pin,
              const PinValue& value);

// Text fit for a terminal or an XML document: valid UTF-8 sequences stay,
// control characters and stray bytes become \xNN.
std::string printable(const std::string& text);

// The characters of UTF-8 text: how many, and the first `count` of them whole.
std::size_t characterCount(const std::string& text);
std::string firstCharacters(const std::string& text, std::size_t count);

} // namespace zav::tool
