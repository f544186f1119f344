// The memory of one initialised module object of each kind: 10,000 objects of
// a kind are made and initialised in one process, each in the minimal host, and
// the bytes they hold on the heap (the object itself, its strings and arrays)
// are counted by this program's own allocation functions. The counts are exact
// and the same on every run of a build.
//
//   zav_instance_memory [INSTANCES]
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/bench_values.h"

namespace {

// Bytes the program holds on the heap now: every allocation is made with a
// header that remembers its size, so that a release subtracts it again.
std::size_t bytesHeld = 0;
constexpr std::size_t kHeader = 16; // keeps every block's own alignment

} // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  *reinterpret_cast<std::size_t*>(block) = size;
  bytesHeld += size;
  return block + kHeader;
}

[[gnu::noinline]] void operator delete(void* memory) noexcept {
  if (memory != nullptr) {
    auto* block = static_cast<unsigned char*>(memory) - kHeader;
    bytesHeld -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
  }
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  operator delete(memory);
}

namespace {

using zav::bench::MinimalHost;

// Makes and initialises `count` objects of a kind as new modules and returns
// the bytes they hold, per object.
// A Curve module's objects hold no table: the shaped tables are the library's,
// in static storage, and not counted here.
template <class Kind, zav::ModuleExtras Extras = zav::kStraightModule>
double bytesPerObject(int count) {
  MinimalHost host(zav::bench::pinTypesOf<Kind>(Extras));
  zav::bench::BenchValues<Kind>::prepare(host, 8); // lists of 8 items
  std::vector<zav::GuiHostRecord*> records;
  records.reserve(static_cast<std::size_t>(count));
  const std::size_t before = bytesHeld;
  for (int i = 0; i < count; ++i) {
    zav::GuiHostRecord* record = (new Kind(&MinimalHost::callback, 0, Extras))->record();
    record->dispatcher(record, zav::gui_op::kInitialise, 0, 0, nullptr, 0.0f);
    records.push_back(record);
  }
  const double perObject = static_cast<double>(bytesHeld - before) / count;
  for (zav::GuiHostRecord* record : records) {
    record->dispatcher(record, zav::gui_op::kClose, 0, 0, nullptr, 0.0f);
  }
  return perObject;
}

void print(const char* kind, double bytes) {
  std::printf("  %-12s %8.0f bytes  %6.2f KB\n", kind, bytes, bytes / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::printf("Heap held per initialised module object (%d objects of each kind):\n", count);
  print("Float", bytesPerObject<zav::RampFloat>(count));
  print("Int", bytesPerObject<zav::RampInt>(count));
  print("Bool", bytesPerObject<zav::RampBool>(count));
  print("Text", bytesPerObject<zav::RampText>(count));
  print("List", bytesPerObject<zav::RampList>(count));
  using zav::kCurveModuleOf;
  print("Float Curve", bytesPerObject<zav::RampFloat, kCurveModuleOf<zav::RampFloat>>(count));
  print("Int Curve", bytesPerObject<zav::RampInt, kCurveModuleOf<zav::RampInt>>(count));
  print("Text Curve", bytesPerObject<zav::RampText, kCurveModuleOf<zav::RampText>>(count));
  print("List Curve", bytesPerObject<zav::RampList, kCurveModuleOf<zav::RampList>>(count));
  return 0;
}
