// The Text tick step's intermediate text, bit for bit against the plain
// arithmetic of a position's code: difference × progress formed in double
// precision and rounded to single, rounded to an integer by roundHalfUp, added
// to the start code and cut to 8 bits. buildText does the same in four-lane
// single precision; these tests hold it to the plain form on every pair of
// bytes a text can hold, at and around every half a glide passes, and on
// progresses no glide makes (beyond 0..1, huge, infinite, NaN).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ramp/glide_rounding.h"
#include "ramp/ramp_text.h"
#include "tests/support/host_fixture.h"

namespace zav {
namespace {

std::int16_t plainCodeAt(const std::string& text, std::size_t position) {
  return position < text.size() ? static_cast<std::int8_t>(text[position]) : 31;
}

// The intermediate text at `progress`, one position at a time.
std::string plainText(const std::string& start, const std::string& target, float progress) {
  std::string text;
  for (std::size_t i = 0; i < std::max(start.size(), target.size()); ++i) {
    const std::int16_t startCode = plainCodeAt(start, i);
    const std::int32_t difference = plainCodeAt(target, i) - startCode;
    const float scaled = static_cast<float>(difference * static_cast<double>(progress));
    const std::int8_t code = low8(startCode + roundHalfUp(scaled));
    if (code >= 32) {
      text += static_cast<char>(code);
    }
  }
  return text;
}

float fromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// `value` and its `ulps` neighbours on each side.
void addWithNeighbours(std::vector<float>& progresses, float value, int ulps) {
  float below = value;
  float above = value;
  progresses.push_back(value);
  for (int i = 0; i < ulps; ++i) {
    below = std::nextafter(below, -INFINITY);
    above = std::nextafter(above, INFINITY);
    progresses.push_back(below);
    progresses.push_back(above);
  }
}

class TextStepTest : public test::HostFixture {
protected:
  TextStepTest() : ramp(new RampText(&host::ReferenceHost::callback, 0)) {
    host.options.logCalls = false;
    module = &host.adopt(ramp->record(), {PinDataType::Int, PinDataType::Int, PinDataType::Text,
                                          PinDataType::Text, PinDataType::List});
    pinCell(pin::kMorphTime).setInt(1000);
  }

  // A glide from `start` to `target` (a zero byte would end a pin's text).
  void glide(const std::string& start, const std::string& target) {
    ASSERT_EQ(start.find('\0'), std::string::npos);
    ASSERT_EQ(target.find('\0'), std::string::npos);
    startText = start;
    targetText = target;
    pinCell(pin::kLeft).text = start;
    pinCell(pin::kRight).text = start;
    host.initialise(*module, true);
    host.setText(*module, pin::kLeft, target);
    ASSERT_TRUE(module->tickerRunning);
  }

  // buildText at each progress, into one reused buffer, against the plain text.
  void expectPlainTextAt(const std::vector<float>& progresses) {
    std::string built = "left over from an earlier step";
    for (const float progress : progresses) {
      ramp->buildText(progress, built);
      const std::string plain = plainText(startText, targetText, progress);
      if (built != plain) {
        const auto differ = std::mismatch(built.begin(), built.end(), plain.begin(), plain.end());
        ADD_FAILURE() << "progress " << std::hexfloat << progress << std::defaultfloat << " ("
                      << progress << "), " << startText.size() << " positions: built "
                      << built.size() << " characters, plain " << plain.size()
                      << ", first difference at character " << (differ.first - built.begin());
        return;
      }
    }
  }

  RampText* ramp; // owned by the host, which closes it
  std::string startText;
  std::string targetText;
};

// Progresses a glide makes, its ends and their neighbours, and ones no glide
// makes: beyond 0..1, where the 8-bit wrap shows; where difference × progress
// reaches 2^24 (whole floats), 2^31 (the end of 32-bit integers) and 2^51;
// the largest floats, infinities, NaNs and subnormals.
std::vector<float> boundaryProgresses() {
  std::vector<float> progresses;
  addWithNeighbours(progresses, 0.0f, 3);
  addWithNeighbours(progresses, -0.0f, 0);
  addWithNeighbours(progresses, 1.0f, 3);
  addWithNeighbours(progresses, -1.0f, 1);
  for (const float p : {0.5f, 0.25f, 1.0f / 3, 0.75f, 1.01f, -0.01f, 1.5f, 2.0f, 7.3f, -40.6f}) {
    addWithNeighbours(progresses, p, 1);
  }
  for (const double limit : {0x1p23, 0x1p24, 0x1p31, 0x1p51}) {
    for (const int difference : {1, 3, 127, 255}) {
      addWithNeighbours(progresses, static_cast<float>(limit / difference), 2);
      addWithNeighbours(progresses, static_cast<float>(-limit / difference), 2);
    }
  }
  for (const float p : {FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, FLT_MIN, FLT_TRUE_MIN,
                        -FLT_TRUE_MIN, 1e30f, -1e30f}) {
    progresses.push_back(p);
  }
  progresses.push_back(std::numeric_limits<float>::quiet_NaN());
  progresses.push_back(-std::numeric_limits<float>::quiet_NaN());
  progresses.push_back(fromBits(0x7F800001)); // a signalling NaN
  return progresses;
}

// Progresses spread over a glide and a little beyond it, and floats of any
// bit pattern.
std::vector<float> randomProgresses(std::mt19937& random, int count) {
  std::vector<float> progresses;
  for (int i = 0; i < count; ++i) {
    progresses.push_back(static_cast<float>((random() >> 8) * 0x1p-24 * 1.2 - 0.1));
    progresses.push_back(fromBits(static_cast<std::uint32_t>(random())));
  }
  return progresses;
}

TEST_F(TextStepTest, EveryPairOfBytesGivesThePlainText) {
  // Position i glides from byte i / 255 + 1 to byte i % 255 + 1: every pair of
  // the bytes 0x01 to 0xFF, every difference from −255 to 255 among them.
  std::string start;
  std::string target;
  for (int from = 1; from <= 255; ++from) {
    for (int to = 1; to <= 255; ++to) {
      start += static_cast<char>(from);
      target += static_cast<char>(to);
    }
  }
  glide(start, target);
  std::mt19937 random(15);
  expectPlainTextAt(boundaryProgresses());
  expectPlainTextAt(randomProgresses(random, 100));
}

// A difference d and a progress p put d × p on a half k + 0.5 (or within a
// rounding of it) at p = (k + 0.5) / d: the roundings at the half and just
// below it, in both directions, for every difference and every half a glide
// passes (and one on each side beyond it).
TEST_F(TextStepTest, EveryHalfOfEveryDifferenceRoundsAsThePlainText) {
  for (int difference = 1; difference <= 255; ++difference) {
    SCOPED_TRACE(::testing::Message() << "difference ±" << difference);
    // Start codes every few steps, so that every offset shows on some
    // position (codes below 32 are hidden), gliding up and down.
    std::string start;
    std::string target;
    for (int from = -128; from + difference <= 127; from += 5) {
      for (const bool up : {true, false}) {
        const int low = from;
        const int high = from + difference;
        if (low != 0 && high != 0) {
          start += static_cast<char>(up ? low : high);
          target += static_cast<char>(up ? high : low);
        }
      }
    }
    glide(start, target);
    std::vector<float> progresses;
    for (int whole = -1; whole <= difference; ++whole) {
      addWithNeighbours(progresses, static_cast<float>((whole + 0.5) / difference), 4);
    }
    expectPlainTextAt(progresses);
  }
}

// Texts of different lengths (the shorter filled up at its end) and of every
// length up to a few blocks.
TEST_F(TextStepTest, RandomTextsOfEveryLengthGiveThePlainText) {
  std::mt19937 random(2026);
  std::uniform_int_distribution<int> byte(1, 255);
  auto randomText = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text += static_cast<char>(byte(random));
    }
    return text;
  };
  for (std::size_t length = 1; length <= 80; ++length) {
    for (const std::size_t otherLength : {length, length / 2, length + 7}) {
      SCOPED_TRACE(::testing::Message() << length << " and " << otherLength << " bytes");
      glide(randomText(length), randomText(otherLength));
      expectPlainTextAt(randomProgresses(random, 8));
      glide(randomText(otherLength), std::string(length, static_cast<char>('a' + length % 26)));
      expectPlainTextAt({0.0f, 0.3f, 0.5f, 1.0f, 1.2f});
    }
  }
}

} // namespace
} // namespace zav
