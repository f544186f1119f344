/*
 * Turns the text a user gives on the command line into a PinValue of the module's form, moves such
 * values to and from the reference host's pins, and renders them for people (showValue,
 * shortValue) or for data files (exactValue). List items come from parseListText, which reads a
 * list text the way the list module does: it truncates, splits at commas and numbers items itself.
 * Values that name an item are then looked up by their low 16 bits. Every text a person sees
 * passes through printable, and the UTF-8 helpers here count and cut that output by characters
 * rather than by bytes.
 */
#include "host/tool/pin_value.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "host/tool/command_line.h"

namespace zav::tool {
namespace {

std::string formatted(const char* format, double number) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, number);
  return buffer;
}

std::string hexByte(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
  return buffer;
}

// True unless the byte continues a UTF-8 sequence (10xxxxxx).
bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8SequenceAt(const std::string& text, std::size_t at) {
  // Lead bytes C0, C1 and F5 to FF start no valid sequence and give length 0, as does a sequence
  // that would run past the end of the text.
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (startsCharacter(text[at + i])) {
      return 0;
    }
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  // The second byte decides the remaining invalid cases: below A0 after E0 and below 90 after F0
  // are overlong forms, A0 and above after ED are surrogates, and 90 and above after F4 lie past
  // U+10FFFF.
  const bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
  const bool surrogate = lead == 0xED && second >= 0xA0;
  const bool beyond = lead == 0xF4 && second >= 0x90;
  return overlong || surrogate || beyond ? 0 : length;
}

// The value of c as a digit of the base, or -1 when it is none.
int digitIn(char c, int base) {
  // A character that is no hex digit maps to `base` itself, so the single check below rejects it
  // in every base.
  const int value = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : base;
  return value < base ? value : -1;
}

// An item's value text, converted as the modules do, on no C library's or
// locale's terms (a C23 strtoll reads "0b1" as binary): white space and a sign,
// then 0x or 0X for hexadecimal, a leading 0 for octal, decimal otherwise, up
// to the first character that is no digit of the base; no digits give 0, and a
// number beyond the int32 range becomes its nearest limit.
std::int32_t itemNumber(const std::string& valueText) {
  const char* at = valueText.c_str();
  // Skips the space plus tab through carriage return, the same set isspace uses in the C locale.
  while (*at == ' ' || (*at >= '\t' && *at <= '\r')) {
    ++at;
  }
  const bool negative = *at == '-';
  at += *at == '-' || *at == '+' ? 1 : 0;
  int base = 10;
  if (*at == '0') {
    // The prefix counts as hexadecimal only when a hex digit follows it, so "0x" and "0xg" are
    // read in octal as 0, stopping at the x.
    const bool hexadecimal = (at[1] == 'x' || at[1] == 'X') && digitIn(at[2], 16) >= 0;
    base = hexadecimal ? 16 : 8;
    at += hexadecimal ? 2 : 0;
  }
  long long magnitude = 0; // held below 2^36 however many digits follow
  for (int digit = digitIn(*at, base); digit >= 0; digit = digitIn(*++at, base)) {
    // The cap of 2^32 already lies beyond both int32 limits, so the clamp below gives the same
    // result as the exact number would: "-99999999999" caps at 4294967296 and becomes INT32_MIN.
    magnitude = std::min(magnitude * base + digit, 1LL << 32);
  }
  return static_cast<std::int32_t>(
      std::clamp(negative ? -magnitude : magnitude,
                 static_cast<long long>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<long long>(std::numeric_limits<std::int32_t>::max())));
}

std::string itemList(const ListItems& items) {
  std::string names;
  for (const ListItem& item : items) {
    names += (names.empty() ? "" : ", ") + printable(item.name);
  }
  return names.empty() ? "no items" : names;
}

// strtof accepts leading white space, so the first-byte test rejects it, and the end test rejects
// trailing characters. An empty text is rejected before text[0] is read.
PinValue parseFloat(const std::string& what, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const float number = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() ||
      std::isspace(static_cast<unsigned char>(text[0]))) {
    throw UsageError(what + ": \"" + printable(text) + "\" is not a float");
  }
  // Only overflow, seen as ERANGE together with an infinite result, is refused; an underflow that
  // rounds toward zero is kept.
  if (errno == ERANGE && std::isinf(number)) {
    throw UsageError(what + ": " + text + " is beyond the float range");
  }
  return PinValue{ValueForm::Float, number, 0, {}};
}

PinValue parseBool(const std::string& what, const std::string& text) {
  if (text == "true" || text == "1") {
    return PinValue{ValueForm::Bool, 0.0f, 1, {}};
  }
  if (text == "false" || text == "0") {
    return PinValue{ValueForm::Bool, 0.0f, 0, {}};
  }
  throw UsageError(what + ": \"" + printable(text) + "\" is not a bool (true, false, 1 or 0)");
}

PinValue parseListItem(const std::string& what, const std::string& text, const ListItems& items) {
  // Names are tried before numbers, so an item named "3" wins over the value 3. With duplicate
  // names the first one matches.
  for (const ListItem& item : items) {
    if (item.name == text) {
      return PinValue{ValueForm::List, 0.0f, item.value, {}};
    }
  }
  try {
    const std::int32_t value = parseInteger(what, text, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max());
    return PinValue{ValueForm::List, 0.0f, value, {}};
  } catch (const UsageError&) {
    throw UsageError(what + ": \"" + printable(text) + "\" is neither an item of the list (" +
                     itemList(items) + ") nor a number");
  }
}

} // namespace

const char* formName(ValueForm form) {
  switch (form) {
  case ValueForm::Float:
    return "float";
  case ValueForm::Int:
    return "int";
  case ValueForm::Bool:
    return "bool";
  case ValueForm::Text:
    return "text";
  case ValueForm::List:
    return "list";
  }
  return "?";
}

ListItems parseListText(const std::string& listText) {
  // The module reads no more than its buffer holds, cut after the last whole
  // character that fits.
  std::size_t length = std::min(listText.size(), kListTextBytes);
  // When the cut falls inside a multi-byte character, step back to that character's lead byte so
  // the partial character is dropped whole.
  while (length < listText.size() && length > 0 && !startsCharacter(listText[length])) {
    --length;
  }
  const std::string text = listText.substr(0, length);
  ListItems items;
  std::int32_t running = 0;
  std::size_t begin = 0;
  // The `<=` also visits the segment after the last comma. Empty segments, such as the one after a
  // trailing comma, produce no item.
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string name = text.substr(begin, end - begin);
    if (!name.empty()) {
      // An "=" in the first place makes no value text by itself, but once a
      // later one does, the name ends at the first: "=5=3" is "" numbered 5.
      if (name.find('=', 1) != std::string::npos) {
        const std::size_t equals = name.find('=');
        // The number restarts the count: "a=0x10,b" gives a 16 and b 17.
        running = itemNumber(name.substr(equals + 1));
        name.resize(equals);
      }
      // Keeps only the low 16 bits, so an item numbered 70000 gets the value 4464.
      items.push_back(ListItem{name, static_cast<std::int16_t>(running)});
      // Counting in unsigned arithmetic lets INT32_MAX wrap to INT32_MIN instead of overflowing.
      running = static_cast<std::int32_t>(static_cast<std::uint32_t>(running) + 1u);
    }
    begin = end + 1;
  }
  if (items.empty()) {
    items.push_back(ListItem{kNoItemsName, 0});
  }
  return items;
}

int positionOfValue(const ListItems& items, std::int32_t value) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Because only the low 16 bits are compared, the value 65536 finds an item whose value is 0.
    if (items[i].value == static_cast<std::int16_t>(value)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool sameValue(const PinValue& a, const PinValue& b) {
  if (a.form != b.form) {
    return false;
  }
  switch (a.form) {
  case ValueForm::Float:
    // Two NaNs count as the same value here, although == alone would call them different.
    return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
  case ValueForm::Bool:
    // Bools compare by truth, so the wholes 2 and 1 are the same value.
    return a.truth() == b.truth();
  case ValueForm::Text:
    return a.text == b.text;
  default:
    return a.whole == b.whole;
  }
}

PinValue parseValue(const std::string& what, ValueForm form, const std::string& text,
                    const ListItems& items) {
  switch (form) {
  case ValueForm::Float:
    return parseFloat(what, text);
  case ValueForm::Int:
    return PinValue{ValueForm::Int,
                    0.0f,
                    parseInteger(what, text, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()),
                    {}};
  case ValueForm::Bool:
    return parseBool(what, text);
  case ValueForm::Text:
    return PinValue{ValueForm::Text, 0.0f, 0, text};
  case ValueForm::List:
    return parseListItem(what, text, items);
  }
  // Reached only when the form holds none of the enumerators handled above.
  throw UsageError(what + ": unknown value kind");
}

std::string itemName(const PinValue& value, const ListItems& items) {
  const int position = positionOfValue(items, value.whole);
  return position < 0 ? "" : items[static_cast<std::size_t>(position)].name;
}

std::string showValue(const PinValue& value, const ListItems& items) {
  switch (value.form) {
  case ValueForm::Float:
    // %g prints six significant digits, so 1234567 shows as 1.23457e+06.
    return formatted("%g", value.number);
  case ValueForm::Bool:
    return value.truth() ? "true" : "false";
  case ValueForm::Text:
    return "\"" + printable(value.text) + "\"";
  case ValueForm::List: {
    const int position = positionOfValue(items, value.whole);
    return std::to_string(value.whole) +
           (position < 0 ? " (no item)" : " (" + printable(itemName(value, items)) + ")");
  }
  default:
    return std::to_string(value.whole);
  }
}

std::string shortValue(const PinValue& value, const ListItems& items, std::size_t most) {
  if (value.form != ValueForm::Text || value.text.size() <= most) {
    return showValue(value, items);
  }
  // Each character is at most 4 bytes: the first 4 * most bytes hold more
  // than `most` characters, or all of them.
  const std::string shown = printable(value.text.substr(0, 4 * most + 4));
  if (characterCount(shown) <= most) {
    return "\"" + shown + "\"";
  }
  return "\"" + firstCharacters(shown, most) + "...\"";
}

std::size_t characterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
}

std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test fires at the first byte of character count+1, which keeps every continuation byte
    // of the characters before it: with count 2, "héllo" stops at byte 3 and gives "hé".
    if (startsCharacter(text[i]) && seen++ == count) {
      return text.substr(0, i);
    }
  }
  return text;
}

std::string exactValue(const PinValue& value) {
  switch (value.form) {
  case ValueForm::Float:
    // Nine significant digits are enough for the printed text to read back as the same float.
    return formatted("%.9g", value.number);
  case ValueForm::Bool:
    return value.truth() ? "true" : "false";
  case ValueForm::Text:
    return value.text;
  default:
    return std::to_string(value.whole);
  }
}

PinValue readPin(const host::PinCell& cell, ValueForm form) {
  PinValue value;
  value.form = form;
  if (form == ValueForm::Float) {
    value.number = cell.asFloat();
  } else if (form == ValueForm::Text) {
    value.text = cell.text;
  } else {
    // Int, Bool and List values are all read as an integer from the cell.
    value.whole = cell.asInt();
  }
  return value;
}

void writePin(host::ReferenceHost& host, host::Instance& instance, std::int32_t pin,
              const PinValue& value) {
  switch (value.form) {
  case ValueForm::Float:
    host.setFloat(instance, pin, value.number);
    break;
  case ValueForm::Text:
    host.setText(instance, pin, value.text);
    break;
  case ValueForm::Bool:
    // A Bool is always written as 1 or 0, whatever non-zero value `whole` holds.
    host.setInt(instance, pin, value.truth() ? 1 : 0);
    break;
  default:
    host.setInt(instance, pin, value.whole);
    break;
  }
}

std::string printable(const std::string& text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Printable ASCII is kept as it is; DEL (0x7F) and control bytes are escaped.
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(text[i]);
      ++i;
    } else if (const std::size_t length = byte >= 0x80 ? utf8SequenceAt(text, i) : 0) {
      shown.append(text, i, length);
      i += length;
    } else {
      shown += hexByte(byte);
      ++i;
    }
  }
  return shown;
}

} // namespace zav::tool
