#include "ramp/list_items.h"

#include <limits>

#include "ramp/glide_rounding.h"

namespace zav {

namespace {

// White space before a value text: the six characters of the "C" locale, so
// that no locale of the host's process changes what an item is numbered.
bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of c as a digit of the base, or -1 when it is none.
int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

} // namespace

std::int32_t convertValueText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isWhiteSpace(text[at])) {
    ++at;
  }
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    ++at;
  }
  // "0x" counts as a prefix only when a hexadecimal digit follows; otherwise
  // the "0" alone is the number. Every other leading 0 makes the number octal,
  // so "0b101" is 0 (the b is no octal digit), never a binary 5.
  int base = 10;
  if (at < text.size() && text[at] == '0') {
    base = 8;
    const bool hexPrefix = at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X');
    if (hexPrefix && at + 2 < text.size() && digitValue(text[at + 2], 16) >= 0) {
      base = 16;
      at += 2;
    }
  }
  // The magnitude stops growing once it passes every int32, so that it never
  // overflows however many digits follow; the clamp below takes it from there.
  constexpr std::int64_t beyondInt32 = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = digitValue(text[at], base);
    if (digit < 0) {
      break;
    }
    if (magnitude < beyondInt32) {
      magnitude = magnitude * base + digit;
    }
  }
  return saturateToInt32(negative ? -magnitude : magnitude);
}

ListItems parseListItems(std::string_view text) {
  ListItems items;
  std::uint32_t number = 0; // the running number wraps at 32 bits
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view name = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (name.empty()) {
      continue;
    }
    // An "=" in the first place does not make a value text, but once a later
    // "=" does, the name ends at the first one.
    if (name.find('=', 1) != std::string_view::npos) {
      const std::size_t equals = name.find('=');
      number = static_cast<std::uint32_t>(convertValueText(name.substr(equals + 1)));
      name = name.substr(0, equals);
    }
    items.names.emplace_back(name);
    items.values.push_back(low16(number));
    ++number;
  }
  return items;
}

} // namespace zav
