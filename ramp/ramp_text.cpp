#include "ramp/ramp_text.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ramp/glide_rounding.h"

#include <emmintrin.h>

namespace zav {
namespace {

// A tick step works on blocks of this many positions, one byte of the text each.
constexpr std::size_t kBlock = 16;

// The codes of a text's bytes, each read as a signed 8-bit number whatever
// the signedness of char (0x00 to 0x7F give 0 to 127, 0x80 to 0xFF give −128
// to −1), then the filler up to `length`, into codes[0, length). A block of
// positions at a time: a glide start over a long text costs about a copy of it.
void storeCodes(const std::string& text, std::size_t length, std::int16_t* codes) {
  const auto store = [](std::int16_t* at, __m128i values) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), values);
  };
  const std::size_t bytes = text.size();
  std::size_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // Each byte into the high half of a 16-bit lane, shifted down with its sign.
    store(codes + i, _mm_srai_epi16(_mm_unpacklo_epi8(_mm_setzero_si128(), block), 8));
    store(codes + i + 8, _mm_srai_epi16(_mm_unpackhi_epi8(_mm_setzero_si128(), block), 8));
  }
  for (; i < bytes; ++i) {
    codes[i] = low8(static_cast<unsigned char>(text[i]));
  }
  for (; i + 8 <= length; i += 8) {
    store(codes + i, _mm_set1_epi16(RampText::kFillerCode));
  }
  std::fill(codes + i, codes + length, RampText::kFillerCode);
}

// target − start for each of `length` positions, in single precision: eight
// positions at a time (a difference, −255 to 255, fits 16 bits).
void storeDifferences(const std::int16_t* start, const std::int16_t* target, std::size_t length,
                      float* differences) {
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const __m128i difference =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + i)));
    // Widened to 32 bits with their sign, as the codes were.
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), difference), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(_mm_setzero_si128(), difference), 16);
    _mm_storeu_ps(differences + i, _mm_cvtepi32_ps(low));
    _mm_storeu_ps(differences + i + 4, _mm_cvtepi32_ps(high));
  }
  for (; i < length; ++i) {
    differences[i] = static_cast<float>(target[i] - start[i]);
  }
}

// The offsets of four positions from their start codes at a progress p:
// difference × p rounded to the nearest integer, an exact half going up. Their
// low 8 bits, the only bits a code keeps, are those that roundHalfUp gives for
// difference × p formed in double precision and rounded to single.
//
// Why the bits are the same:
// - The product. A difference (−255 to 255) has at most 8 significant bits and
//   p at most 24, so difference × p is exact in double precision; rounding it
//   to single is one rounding of the exact product, which is what a
//   single-precision multiply does. The same float x comes out, NaN, infinities
//   and subnormals included.
// - The rounding, for |x| < 2^31. roundHalfUp gives ⌊x + 0.5 + 2^−24⌋ there:
//   the nearest integer, a half going up, and so do the two fractions just
//   below a half. The fraction of a float of 0.25 or more is a multiple of
//   2^−25, so its nudge of 3 × 2^−25 carries exactly 0.5 − 2^−25 and
//   0.5 − 2^−24 across the half. It puts 0.5 − 3 × 2^−25 on the half, but that
//   is a float only below 0.5, where the tie goes to the even 0; a float below
//   0.25 gives 0 either way, one of 2^24 or more is whole. Here the conversion
//   rounds to the nearest with ties to even, and rest = x − nearest is exact
//   (the two are within a half of each other, or x is whole). rest lies in
//   [0.5 − 2^−24, 0.5] exactly where the result must be one more than that: a
//   half that went down to even, or a fraction just below a half.
// - Beyond. A float of magnitude 2^31 or more is a multiple of 256, and
//   roundHalfUp gives it back (or its limit ±2^51, or 0 for a NaN): the low 8
//   bits are 0. The conversion gives 0x80000000 then (its answer to a value
//   out of its range, and −2^31 itself), low 8 bits 0 as well, and rest is 0,
//   at least 2^32, at most −256 or a NaN: nothing is added.
__m128i roundedOffsets(const float* differences, __m128 progress) {
  const __m128 x = _mm_mul_ps(_mm_loadu_ps(differences), progress);
  const __m128i nearest = _mm_cvtps_epi32(x);
  const __m128 rest = _mm_sub_ps(x, _mm_cvtepi32_ps(nearest));
  // rest in [0.5 − 2^−24, 0.5], taken as rest within 2^−25 of 0.5 − 2^−25 (the
  // magnitude by clearing the sign bit). Both ends give ±2^−25 exactly, the
  // floats nearest outside them 2^−24 or more: the rounded distance decides
  // as the exact one would.
  const __m128 distance = _mm_sub_ps(rest, _mm_set1_ps(0.5f - 0x1p-25f));
  const __m128 magnitude = _mm_and_ps(distance, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 up = _mm_cmple_ps(magnitude, _mm_set1_ps(0x1p-25f));
  return _mm_sub_epi32(nearest, _mm_castps_si128(up)); // a true comparison is −1
}

// The offsets of eight positions cut to their low 8 bits, as 16-bit numbers.
__m128i eightOffsets(const float* differences, __m128 progress) {
  const __m128i lowByte = _mm_set1_epi32(0xFF);
  return _mm_packs_epi32(_mm_and_si128(roundedOffsets(differences, progress), lowByte),
                         _mm_and_si128(roundedOffsets(differences + 4, progress), lowByte));
}

// The codes of one block of positions, one byte each: start + offset in 8-bit
// arithmetic, which keeps the low 8 bits of the sum.
__m128i blockCodes(const std::int16_t* start, const float* differences, __m128 progress) {
  const auto load = [](const std::int16_t* codes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes));
  };
  const __m128i offsets = _mm_packus_epi16(eightOffsets(differences, progress),
                                           eightOffsets(differences + 8, progress));
  // A start code is a byte's code (−128 to 127) or the filler: it fits a byte.
  return _mm_add_epi8(_mm_packs_epi16(load(start), load(start + 8)), offsets);
}

// Moves the shown codes of codes[0, length) to its front, in order, and gives
// their number. Each code is written whether it is kept or not: no branch
// depends on the text.
std::size_t closeUp(char* codes, std::size_t length) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char code = codes[i];
    codes[kept] = code;
    kept += static_cast<std::int8_t>(code) >= RampText::kFirstShownCode ? 1 : 0;
  }
  return kept;
}

} // namespace

void RampText::prepareCodes() {
  const std::size_t length = std::max(startText.size(), targetText.size());
  startLength = static_cast<std::int32_t>(startText.size());
  targetLength = static_cast<std::int32_t>(targetText.size());
  glideLength = static_cast<std::int32_t>(length);
  startCodes.resize(length);
  targetCodes.resize(length);
  codeDifferences.resize(length);
  storeCodes(startText, length, startCodes.data());
  storeCodes(targetText, length, targetCodes.data());
  storeDifferences(startCodes.data(), targetCodes.data(), length, codeDifferences.data());
}

void RampText::buildText(float glideProgress, std::string& text) const {
  // Every position's code is stored in place first, then the text closes up
  // over the hidden ones only if there were any: a text that stays printable
  // runs without a branch per character, and its length does not change from
  // one step to the next, so the resize below fills nothing.
  const std::size_t length = startCodes.size();
  text.resize(length);
  char* const codes = text.data();
  const std::int16_t* const starts = startCodes.data();
  const float* const differences = codeDifferences.data();
  const __m128 progress = _mm_set1_ps(glideProgress);
  const __m128i firstShown = _mm_set1_epi8(static_cast<char>(kFirstShownCode));
  __m128i hidden = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + kBlock <= length; i += kBlock) {
    const __m128i block = blockCodes(starts + i, differences + i, progress);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), block);
    hidden = _mm_or_si128(hidden, _mm_cmplt_epi8(block, firstShown));
  }
  if (i < length) {
    // The last positions, padded to a block with spaces that glide nowhere:
    // a difference of 0 gives the offset 0 at every progress, a NaN included.
    std::int16_t start[kBlock];
    float difference[kBlock] = {};
    std::fill(std::begin(start), std::end(start), kFirstShownCode);
    std::copy(starts + i, starts + length, start);
    std::copy(differences + i, differences + length, difference);
    const __m128i block = blockCodes(start, difference, progress);
    hidden = _mm_or_si128(hidden, _mm_cmplt_epi8(block, firstShown));
    char last[kBlock];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), block);
    std::copy(last, last + (length - i), codes + i);
  }
  if (_mm_movemask_epi8(hidden) != 0) {
    text.resize(closeUp(codes, length));
  }
}

void RampText::hold(std::string text) {
  targetText = text;
  startText = std::move(text);
}

void RampText::beginGlide(std::string from, std::string to) {
  startText = std::move(from);
  targetText = std::move(to);
  prepareCodes();
  stepText.reserve(startCodes.size());
}

void RampText::writeStep(std::int32_t side, float glideProgress) {
  buildText(glideProgress, stepText);
  setText(side, stepText);
}

void RampText::writeTarget(std::int32_t side) {
  // The host may read the text at any time during its call, and may
  // initialise the module from inside it, which replaces targetText (and may
  // free its buffer). The target therefore goes out as a copy in the step
  // text, which only a tick step writes and no tick step runs inside the
  // finish; its room, reserved at the glide start, holds the target.
  stepText.assign(targetText);
  setText(side, stepText);
}

} // namespace zav
