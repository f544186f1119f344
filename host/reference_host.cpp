#include "host/reference_host.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zav::host {
namespace {

// The HostCallback carries no context of its own: the host finds the instance
// and itself by the record the module passes first. Each thread keeps its own
// records: a reference host serves the objects it made or adopted on its
// thread, and hosts on different threads share nothing.
struct Registration {
  ReferenceHost* host;
  Instance* instance;
  bool audioSide;
};
// Records whose objects the host closed, and by which host: a call on one is
// a call after close. A record made anew at the same address is live again.
struct Retired {
  ReferenceHost* host;
  int instanceId;
};

struct Records {
  std::unordered_map<const void*, Registration> live;
  std::unordered_map<const void*, Retired> retired;
};

// Made at a thread's first registration and freed when it holds nothing: the
// 32-bit MinGW compiler calls the destructor of a thread-local object with the
// wrong calling convention at thread exit, so none may have one.
thread_local Records* threadRecords = nullptr;

Records& records() {
  if (threadRecords == nullptr) {
    threadRecords = new Records;
  }
  return *threadRecords;
}

void freeRecordsIfEmpty() {
  if (threadRecords != nullptr && threadRecords->live.empty() && threadRecords->retired.empty()) {
    delete threadRecords;
    threadRecords = nullptr;
  }
}

void registerRecord(const void* record, const Registration& registration) {
  records().live[record] = registration;
  records().retired.erase(record);
}

void retireRecord(const void* record, const Retired& retired) {
  records().live.erase(record);
  records().retired[record] = retired;
}

void forgetRetiredOf(const ReferenceHost* host) {
  if (threadRecords != nullptr) {
    std::erase_if(threadRecords->retired,
                  [host](const auto& entry) { return entry.second.host == host; });
    freeRecordsIfEmpty();
  }
}

const Registration* findRecord(const void* record) {
  if (threadRecords == nullptr) {
    return nullptr;
  }
  const auto found = threadRecords->live.find(record);
  return found != threadRecords->live.end() ? &found->second : nullptr;
}

const Retired* findRetired(const void* record) {
  if (threadRecords == nullptr) {
    return nullptr;
  }
  const auto found = threadRecords->retired.find(record);
  return found != threadRecords->retired.end() ? &found->second : nullptr;
}

constexpr std::int32_t kMaxDeclaredPins = 256;

// Bit patterns a hostile host writes into a pin cell: NaNs, infinities,
// denormals, negative zero, the largest float, the int32 extremes, an item
// number beyond 16 bits.
constexpr std::uint32_t kOddCellBits[] = {
    0x7FC00000, 0xFFC00000, 0x7F800001, 0x7F800000, 0xFF800000, 0x00000001, 0x007FFFFF,
    0x80000001, 0x80000000, 0x7F7FFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x00010000, 0x4B800001};

// Plug counts a hostile host answers besides any int32.
constexpr std::int32_t kOddPlugCounts[] = {-1, INT32_MIN, 0, 1, 2, 5, 16, 1000, 1 << 20, INT32_MAX};

// The GUI object the host is calling right now: nearly every host call comes
// from it, and is served without a look-up.
struct CalledObject {
  const void* record = nullptr;
  ReferenceHost* host = nullptr;
  Instance* instance = nullptr;
};
thread_local CalledObject calledNow;

} // namespace

float PinCell::asFloat() const {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void PinCell::setFloat(float value) { std::memcpy(&bits, &value, sizeof value); }

std::u16string widen(const std::string& text) {
  std::u16string wide;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead >= 0xF0 && lead <= 0xF4   ? 3
                      : lead >= 0xE0 && lead <= 0xEF ? 2
                      : lead >= 0xC2 && lead <= 0xDF ? 1
                                                     : 0;
    char32_t code = extra == 0 ? lead : (lead & (0x3F >> extra));
    bool valid = lead < 0x80 || extra > 0;
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = i + static_cast<std::size_t>(k) < text.size()
                            ? static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])
                            : 0u;
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && !(extra == 2 && code < 0x800) && !(extra == 3 && code < 0x10000) &&
            !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
    if (!valid) {
      // A byte that starts no valid sequence stands for itself as U+FFFD; the
      // bytes after it (a comma, say) are read on their own.
      wide.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(code));
    }
    i += 1 + static_cast<std::size_t>(extra);
  }
  return wide;
}

std::string narrow(const std::u16string& text) {
  std::string narrowed;
  const auto append = [&narrowed](char32_t code) {
    if (code < 0x80) {
      narrowed.push_back(static_cast<char>(code));
      return;
    }
    constexpr unsigned char leadBits[] = {0x00, 0xC0, 0xE0, 0xF0};
    const int extra = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    narrowed.push_back(static_cast<char>(leadBits[extra] | (code >> (6 * extra))));
    for (int shift = 6 * (extra - 1); shift >= 0; shift -= 6) {
      narrowed.push_back(static_cast<char>(0x80 | ((code >> shift) & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit < 0xDC00;
    const bool low = unit >= 0xDC00 && unit < 0xE000;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      append(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      append(high || low ? U'\uFFFD' : static_cast<char32_t>(unit));
    }
  }
  return narrowed;
}

ReferenceHost::ReferenceHost(Clock& clock) : clockSource(clock) {}

ReferenceHost::~ReferenceHost() {
  while (!instanceList.empty()) {
    destroy(*instanceList.back());
  }
  forgetRetiredOf(this);
}

std::intptr_t ReferenceHost::callback(void* record, std::int32_t operation, std::int32_t a,
                                      std::int32_t b, void* c, float d) {
  if (record == calledNow.record) {
    return calledNow.host->serveGui(calledNow.instance, operation, a, b, c, d);
  }
  const Registration* found = findRecord(record);
  if (found == nullptr) {
    if (const Retired* retired = findRetired(record); retired != nullptr) {
      retired->host->noteCallAfterClose(record, operation, retired->instanceId);
    }
    return 0;
  }
  const Registration& where = *found;
  return where.audioSide ? where.host->serveAudio(where.instance, operation, a, b, c, d)
                         : where.host->serveGui(where.instance, operation, a, b, c, d);
}

Instance& ReferenceHost::add(std::unique_ptr<Instance> instance) {
  instance->id = nextId++;
  Instance& added = *instance;
  instanceList.push_back(std::move(instance));
  for (const auto& [record, audioSide] :
       {std::pair<const void*, bool>{added.gui, false}, {added.audio, true}}) {
    if (record != nullptr) {
      registerRecord(record, Registration{this, &added, audioSide});
    }
  }
  return added;
}

Instance& ReferenceHost::adopt(GuiHostRecord* gui, const std::vector<PinDataType>& pinTypes) {
  auto instance = std::make_unique<Instance>();
  instance->gui = gui;
  for (const PinDataType type : pinTypes) {
    instance->pins.push_back(PinCell{type, 0, {}, {}});
  }
  return add(std::move(instance));
}

Instance& ReferenceHost::adopt(GuiHostRecord* gui, AudioHostRecord* audio) {
  auto instance = std::make_unique<Instance>();
  instance->gui = gui;
  instance->audio = audio;
  for (std::int32_t index = 0; index < kMaxDeclaredPins; ++index) {
    PinProperties declaration{};
    if (audio->dispatcher(audio, audio_op::kGetPinProperties, index, 0, &declaration, 0.0f) == 0) {
      break;
    }
    PinCell cell;
    cell.type = static_cast<PinDataType>(declaration.dataType);
    const char* defaultText = declaration.defaultText != nullptr ? declaration.defaultText : "";
    if (cell.type == PinDataType::Float) {
      cell.setFloat(std::strtof(defaultText, nullptr));
    } else if (cell.type == PinDataType::Text) {
      cell.text = defaultText;
    } else {
      cell.setInt(static_cast<std::int32_t>(std::strtol(defaultText, nullptr, 0)));
    }
    if (declaration.listText != nullptr) {
      cell.listText = widen(declaration.listText);
    }
    instance->pins.push_back(std::move(cell));
  }
  return add(std::move(instance));
}

Instance* ReferenceHost::create(ModuleLibrary& library, std::intptr_t reserved) {
  auto* audio = static_cast<AudioHostRecord*>(
      library.makeModule(0, static_cast<std::int32_t>(ObjectSide::Audio), &callback, reserved));
  auto* gui = static_cast<GuiHostRecord*>(
      library.makeModule(0, static_cast<std::int32_t>(ObjectSide::Gui), &callback, reserved));
  if (audio == nullptr || gui == nullptr) {
    if (audio != nullptr) {
      audio->dispatcher(audio, audio_op::kClose, 0, 0, nullptr, 0.0f);
    }
    if (gui != nullptr) {
      gui->dispatcher(gui, gui_op::kClose, 0, 0, nullptr, 0.0f);
    }
    return nullptr;
  }
  return &adopt(gui, audio);
}

void ReferenceHost::destroy(Instance& instance) {
  GuiHostRecord* gui = instance.gui;
  AudioHostRecord* audio = instance.audio;
  const bool closed = instance.closed;
  if (!closed) {
    retire(gui, instance);
    retire(audio, instance);
  }
  const auto found = std::find_if(instanceList.begin(), instanceList.end(),
                                  [&](const auto& held) { return held.get() == &instance; });
  instanceList.erase(found);
  if (closed) {
    return;
  }
  if (gui != nullptr) {
    gui->dispatcher(gui, gui_op::kClose, 0, 0, nullptr, 0.0f);
  }
  if (audio != nullptr) {
    audio->dispatcher(audio, audio_op::kClose, 0, 0, nullptr, 0.0f);
  }
}

void ReferenceHost::retire(const void* record, const Instance& instance) {
  if (record != nullptr) {
    retireRecord(record, Retired{this, instance.id});
  }
}

void ReferenceHost::noteCallAfterClose(const void* record, std::int32_t operation, int instanceId) {
  if (options.callsAfterCloseAreFaults) {
    const Instance* instance = nullptr;
    for (const auto& held : instanceList) {
      instance = held->id == instanceId ? held.get() : instance;
    }
    const std::string side = instance != nullptr && record == instance->audio ? "audio" : "GUI";
    fault(instanceId, "host operation " + std::to_string(operation) + " on the " + side +
                          " record after the object's close");
  }
}

void ReferenceHost::reapClosed() {
  std::erase_if(instanceList, [](const auto& held) { return held->closed; });
}

// The module goes on with the operation that made the call; the host keeps
// serving it until then, but reports nothing more to it.
void ReferenceHost::closeInside(Instance& instance) {
  if (instance.closed) {
    return;
  }
  instance.closed = true;
  instance.tickerRunning = false;
  retire(instance.gui, instance);
  retire(instance.audio, instance);
  if (instance.gui != nullptr) {
    instance.gui->dispatcher(instance.gui, gui_op::kClose, 0, 0, nullptr, 0.0f);
  }
  if (instance.audio != nullptr) {
    instance.audio->dispatcher(instance.audio, audio_op::kClose, 0, 0, nullptr, 0.0f);
  }
}

std::int32_t ReferenceHost::sendGui(Instance& instance, std::int32_t operation, std::int32_t a,
                                    std::int32_t b, void* c, float d) {
  if (instance.closed || instance.gui == nullptr) {
    return 0;
  }
  releaseTextAnswer();
  if (dispatchObserver) {
    dispatchObserver(instance, operation, a, false);
  }
  const CalledObject caller = calledNow;
  calledNow = CalledObject{instance.gui, this, &instance};
  // Restored after the call: a nested call (a report back) and its caller each
  // find their own object.
  const std::int32_t answer = instance.gui->dispatcher(instance.gui, operation, a, b, c, d);
  calledNow = caller;
  if (dispatchObserver) {
    dispatchObserver(instance, operation, a, true);
  }
  return answer;
}

std::intptr_t ReferenceHost::sendAudio(Instance& instance, std::int32_t operation, std::int32_t a,
                                       std::int32_t b, void* c, float d) {
  if (instance.closed || instance.audio == nullptr) {
    return 0;
  }
  releaseTextAnswer();
  return instance.audio->dispatcher(instance.audio, operation, a, b, c, d);
}

std::int32_t ReferenceHost::process(Instance& instance, std::int32_t a, std::int32_t b) {
  if (instance.closed || instance.audio == nullptr) {
    return 0;
  }
  AudioHostRecord& record = *instance.audio;
  // A process call further out (this one runs from inside its idle call).
  const std::optional<std::int32_t> outer = instance.idleAnswer;
  instance.idleAnswer.reset();
  const std::int32_t answered = record.process(record.object, a, b);
  const std::int32_t idle = instance.idleAnswer.value_or(0);
  if (answered != idle) {
    fault(instance,
          "process answered " + std::to_string(answered) + " where the host's idle call " +
              (instance.idleAnswer ? "answered " : "was never made, so ") + std::to_string(idle));
  }
  instance.idleAnswer = outer;
  return answered;
}

void ReferenceHost::initialise(Instance& instance, bool loaded) {
  sendGui(instance, gui_op::kInitialise, loaded ? 1 : 0);
}

// The pin cell a change from outside goes to; null for a pin the module did
// not declare, which nothing outside can change (a check may ask for a pin a
// broken module lacks, also from inside that module's own call).
namespace {
PinCell* declaredPin(Instance& instance, std::int32_t pin) {
  return pin >= 0 && static_cast<std::size_t>(pin) < instance.pins.size()
             ? &instance.pins[static_cast<std::size_t>(pin)]
             : nullptr;
}
} // namespace

void ReferenceHost::setInt(Instance& instance, std::int32_t pin, std::int32_t value) {
  if (PinCell* cell = declaredPin(instance, pin)) {
    cell->setInt(value);
    reportChange(instance, pin);
  }
}

void ReferenceHost::setFloat(Instance& instance, std::int32_t pin, float value) {
  if (PinCell* cell = declaredPin(instance, pin)) {
    cell->setFloat(value);
    reportChange(instance, pin);
  }
}

void ReferenceHost::setText(Instance& instance, std::int32_t pin, const std::string& text) {
  if (PinCell* cell = declaredPin(instance, pin)) {
    cell->text = text;
    reportChange(instance, pin);
  }
}

void ReferenceHost::setListText(Instance& instance, std::int32_t pin, const std::u16string& text) {
  if (PinCell* cell = declaredPin(instance, pin)) {
    cell->listText = text;
  }
}

void ReferenceHost::tick(Instance& instance) {
  PinCell* ticker = declaredPin(instance, 0);
  if (ticker == nullptr) {
    return;
  }
  ticker->setInt(++instance.tickerCount);
  reportChange(instance, 0);
  if (onTick) {
    onTick(instance);
  }
}

bool ReferenceHost::serviceTickers() {
  const std::int64_t now = clockSource.nowMs();
  std::int64_t earliestDue = now;
  bool served = false;
  bool anyRunning = false;
  // A tick may destroy nothing, but it may start or stop tickers: index, not iterators.
  for (std::size_t i = 0; i < instanceList.size(); ++i) {
    Instance& instance = *instanceList[i];
    while (instance.tickerRunning && instance.nextTickMs <= now) {
      earliestDue = std::min(earliestDue, instance.nextTickMs);
      served = true;
      instance.nextTickMs += options.tickPeriodMs;
      ++ticks;
      // This tick is the last unless the module writes to the pin again.
      if (instance.tickerStopsAfterTick) {
        instance.tickerStopsAfterTick = false;
        instance.tickerRunning = false;
      }
      tick(instance);
    }
    anyRunning = anyRunning || instance.tickerRunning;
  }
  // The tick that was due first was served last at worst.
  if (served) {
    worstLateness = std::max(worstLateness, clockSource.nowMs() - earliestDue);
  }
  return anyRunning;
}

void ReferenceHost::reportChange(Instance& instance, std::int32_t pin) {
  if (reportDepth >= options.maxReportDepth) {
    fault(instance, "reports of writes back nested " + std::to_string(reportDepth) +
                        " deep: the module handles changes it caused itself");
    return;
  }
  ++reportDepth;
  sendGui(instance, gui_op::kPinChanged, pin);
  --reportDepth;
}

void ReferenceHost::fault(const Instance& instance, std::string what) {
  fault(instance.id, std::move(what));
}

void ReferenceHost::fault(int instanceId, std::string what) {
  // A module in a loop could repeat one fault without end: the first hundred tell the story.
  constexpr std::size_t kMaxFaults = 100;
  if (faults.size() < kMaxFaults) {
    faults.push_back("instance " + std::to_string(instanceId) + ": " + std::move(what));
  }
}

PinCell* ReferenceHost::pinOf(Instance* instance, std::int32_t pin, std::int32_t operation) {
  if (pin < 0 || static_cast<std::size_t>(pin) >= instance->pins.size()) {
    ++strayAccesses;
    fault(*instance, "host operation " + std::to_string(operation) + " on pin " +
                         std::to_string(pin) + ", which the module does not have");
    return nullptr;
  }
  return &instance->pins[static_cast<std::size_t>(pin)];
}

// A text the module hands over. List texts come with their buffer's capacity
// (b): the host reads no further than that, whether or not a terminator comes.
std::string ReferenceHost::takeText(const Instance& instance, std::int32_t operation,
                                    std::int32_t capacity, const void* text) {
  if (text == nullptr) {
    fault(instance, "host operation " + std::to_string(operation) + " with a null text");
    return {};
  }
  const auto* chars = static_cast<const char*>(text);
  if (operation != gui_host_op::kSetPinListText) {
    return chars;
  }
  if (capacity <= 0) {
    fault(instance, "list text handed over with capacity " + std::to_string(capacity));
    return {};
  }
  const auto* end =
      static_cast<const char*>(std::memchr(chars, 0, static_cast<std::size_t>(capacity)));
  if (end == nullptr) {
    fault(instance, "list text not terminated within its " + std::to_string(capacity) +
                        "-byte buffer: the host would read past it");
    return std::string(chars, static_cast<std::size_t>(capacity));
  }
  return std::string(chars, end);
}

// Whether the text at `text` still reads as `handed`, as takeText would take
// it; a pin text is compared where it lies, as a tick step's may be a
// megabyte long.
bool ReferenceHost::stillHanded(const Instance& instance, std::int32_t operation,
                                std::int32_t capacity, const void* text,
                                const std::string& handed) {
  if (operation == gui_host_op::kSetPinText) {
    return std::strncmp(static_cast<const char*>(text), handed.c_str(), handed.size() + 1) == 0;
  }
  return takeText(instance, operation, capacity, text) == handed;
}

// The ticker module starts on a non-zero value written to its pin and stops on 0
// (with tickAfterZero, after one more tick).
void ReferenceHost::noteTickerWrite(Instance& instance, std::int32_t pin, std::int32_t value) {
  if (pin != 0) {
    return;
  }
  const bool runs = value != 0 || options.tickAfterZero;
  if (runs && !instance.tickerRunning) {
    instance.nextTickMs = clockSource.nowMs() + options.tickPeriodMs;
  }
  instance.tickerRunning = runs;
  instance.tickerStopsAfterTick = value == 0 && options.tickAfterZero;
}

std::intptr_t ReferenceHost::serveGui(Instance* instance, std::int32_t operation, std::int32_t a,
                                      std::int32_t b, void* c, float d) {
  releaseTextAnswer(); // a module that kept the last text answer reads freed memory now
  if (instance->closed) {
    noteCallAfterClose(instance->gui, operation, instance->id);
  }
  HostCall call{instance->id, false, operation, a, b, d, {}, false};
  std::intptr_t answer = 0;
  bool written = false;
  const PinCell* textPin = nullptr; // operation 7's pin: its answer is made last
  switch (operation) {
  case gui_host_op::kSetPinText:
  case gui_host_op::kSetPinListText: {
    call.hadNullPointer = c == nullptr;
    call.text = takeText(*instance, operation, b, c);
    if (PinCell* cell = pinOf(instance, a, operation)) {
      if (operation == gui_host_op::kSetPinText) {
        cell->text = call.text;
      } else {
        cell->listText = widen(call.text);
      }
      written = true;
    }
    break;
  }
  case gui_host_op::kGetPinText:
    textPin = pinOf(instance, a, operation);
    break;
  case gui_host_op::kGetPinValue:
    call.hadNullPointer = c == nullptr;
    if (c == nullptr) {
      fault(*instance, "host operation 14 without a cell to fill");
    }
    if (PinCell* cell = pinOf(instance, a, operation); cell != nullptr && c != nullptr) {
      answerPinValue(cell, c);
    }
    break;
  case gui_host_op::kSetPinValue:
    if (PinCell* cell = pinOf(instance, a, operation)) {
      if (cell->type == PinDataType::Float) {
        cell->setFloat(d);
      } else {
        cell->setInt(b);
      }
      noteTickerWrite(*instance, a, b);
      written = true;
    }
    break;
  case gui_host_op::kGetPinListText:
    call.hadNullPointer = c == nullptr;
    if (PinCell* cell = pinOf(instance, a, operation)) {
      const std::u16string& text = cell->listText;
      if (b == 0 && c == nullptr) {
        answer = listTextSize(*cell);
      } else if (b > 0 && c != nullptr) {
        auto* buffer = static_cast<char16_t*>(c);
        const auto capacity = static_cast<std::size_t>(b);
        if (options.listTextFiller != 0) {
          const std::size_t length = std::min(text.size(), capacity);
          std::copy_n(text.begin(), length, buffer);
          std::fill(buffer + length, buffer + capacity, options.listTextFiller);
        } else if (options.unterminatedListText && text.size() >= capacity) {
          std::copy_n(text.begin(), capacity, buffer);
        } else {
          const std::size_t length = std::min(text.size(), capacity - 1);
          std::copy_n(text.begin(), length, buffer);
          buffer[length] = u'\0';
        }
      }
    }
    break;
  default:
    break;
  }
  // A text the module hands over stays its to keep unchanged until the call
  // returns, whatever the host does from inside the call meanwhile: the host
  // reads it once more afterwards.
  const bool textHanded =
      (operation == gui_host_op::kSetPinText || operation == gui_host_op::kSetPinListText) &&
      c != nullptr && options.insideCall;
  const std::string handedText = textHanded ? call.text : std::string();
  if (observer) {
    observer(*instance, call);
  }
  if (options.logCalls) {
    callLog.push_back(std::move(call));
  }
  actInside(*instance, false, operation);
  if (textHanded && !stillHanded(*instance, operation, b, c, handedText)) {
    fault(*instance, "the text handed over with host operation " + std::to_string(operation) +
                         " changed while the call was still in progress");
  }
  if (options.closeInsideNextCall) {
    options.closeInsideNextCall = false;
    closeInside(*instance);
  }
  if (written && options.reportWritesBack) {
    reportChange(*instance, a);
  }
  if (operation == gui_host_op::kGetPinText) {
    return textPin != nullptr ? textAnswer(textPin->text) : 0;
  }
  const bool sizeQuery = operation == gui_host_op::kGetPinListText && b == 0 && c == nullptr;
  return sizeQuery ? answer : hostileResult(answer);
}

std::intptr_t ReferenceHost::serveAudio(Instance* instance, std::int32_t operation, std::int32_t a,
                                        std::int32_t b, void* c, float d) {
  releaseTextAnswer();
  if (options.logCalls) {
    callLog.push_back(HostCall{instance->id, true, operation, a, b, d, {}, c == nullptr});
  }
  std::intptr_t answer = 0;
  switch (operation) {
  case audio_host_op::kGetPlugCount:
    answer = plugCountAnswer();
    instance->plugCountAnswered = static_cast<std::int32_t>(answer);
    break;
  case audio_host_op::kGetPlugBuffer:
    answer = plugBuffer();
    break;
  default:
    answer = hostileResult(0);
    break;
  }
  actInside(*instance, true, operation);
  if (operation == audio_host_op::kProcessIdle) {
    instance->idleAnswer = static_cast<std::int32_t>(answer);
  }
  return answer;
}

// ---------------------------------------------------------------------------
// Hostile answers. Choice 0 is always the plain answer, so that a chooser
// that runs dry (a fuzzer's spent input) answers plainly.

std::uint64_t ReferenceHost::choose(std::uint64_t low, std::uint64_t high) {
  return options.hostileAnswers ? std::clamp(options.hostileAnswers(low, high), low, high) : low;
}

std::intptr_t ReferenceHost::hostileResult(std::intptr_t plain) {
  switch (choose(0, 2)) {
  case 1:
    return 1;
  case 2:
    return static_cast<std::int32_t>(choose(0, UINT32_MAX));
  default:
    return plain;
  }
}

std::intptr_t ReferenceHost::textAnswer(const std::string& text) {
  if (!options.hostileAnswers) {
    return reinterpret_cast<std::intptr_t>(text.c_str());
  }
  switch (choose(0, 4)) {
  case 0:
    std::memcpy(newTextAnswer(text.size()), text.data(), text.size());
    break;
  case 1:
    return 0; // null
  case 2:
    newTextAnswer(0); // empty
    break;
  case 3:
    repeatLong(text.empty() ? std::string_view("x") : std::string_view(text));
    break;
  default: { // any bytes
    const auto length = static_cast<std::size_t>(choose(0, 300));
    char* bytes = newTextAnswer(length);
    for (std::size_t i = 0; i < length; ++i) {
      bytes[i] = static_cast<char>(choose(1, 255));
    }
    break;
  }
  }
  return reinterpret_cast<std::intptr_t>(lastTextAnswer.get());
}

// A buffer of its own, freed at the host's next call: a module must copy it at
// once. Only the terminator is written here.
char* ReferenceHost::newTextAnswer(std::size_t length) {
  lastTextAnswer.reset(new char[length + 1]);
  lastTextAnswer[length] = '\0';
  return lastTextAnswer.get();
}

// Very long, past any fixed buffer a module might keep: the unit repeated to
// between 64 KiB and 1 MiB. The range above 64 KiB is halved a chosen number
// of times first, as the fuzz harness does with its own texts: lengths of
// every magnitude come up alike, and the longest (each a megabyte that the
// module copies, and that a glide start turns into arrays of codes eight
// times its size) now and then rather than in most answers.
void ReferenceHost::repeatLong(std::string_view unit) {
  constexpr std::size_t kShortest = 64 * 1024;
  constexpr std::size_t kLongest = 1024 * 1024;
  const auto halvings = static_cast<int>(choose(0, 12));
  const std::size_t length =
      kShortest + static_cast<std::size_t>(choose(0, (kLongest - kShortest) >> halvings));
  char* bytes = newTextAnswer(length);
  std::size_t filled = std::min(unit.size(), length);
  std::memcpy(bytes, unit.data(), filled);
  // Doubling what is there keeps the unit's period, at a copy per byte.
  while (filled < length) {
    const std::size_t copied = std::min(filled, length - filled);
    std::memcpy(bytes + filled, bytes, copied);
    filled += copied;
  }
}

void ReferenceHost::answerPinValue(PinCell* cell, void* c) {
  std::uint32_t bits = cell->bits;
  switch (choose(0, 3)) {
  case 1:
    return; // the cell left as the module set it
  case 2:
    bits = kOddCellBits[choose(0, std::size(kOddCellBits) - 1)];
    break;
  case 3:
    bits = static_cast<std::uint32_t>(choose(0, UINT32_MAX));
    break;
  default:
    break;
  }
  std::memcpy(c, &bits, sizeof bits);
}

std::intptr_t ReferenceHost::listTextSize(const PinCell& cell) {
  const auto size = static_cast<std::int64_t>(cell.listText.size()) + 1;
  switch (choose(0, 5)) {
  case 1:
    return 0;
  case 2: // negative
    return -static_cast<std::int64_t>(choose(1, std::uint64_t{1} << 31));
  case 3: // too small
    return size > 1 ? static_cast<std::int64_t>(choose(1, static_cast<std::uint64_t>(size - 1)))
                    : 1;
  case 4: // too large
    return size + static_cast<std::int64_t>(choose(1, 1 << 20));
  case 5:
    return INT32_MAX;
  default:
    return size;
  }
}

std::intptr_t ReferenceHost::plugCountAnswer() {
  switch (choose(0, 2)) {
  case 1:
    return kOddPlugCounts[choose(0, std::size(kOddPlugCounts) - 1)];
  case 2:
    return static_cast<std::int32_t>(choose(0, UINT32_MAX));
  default:
    return options.plugCount;
  }
}

// Null, or a sample buffer of the host's that lives as long as the host.
std::intptr_t ReferenceHost::plugBuffer() {
  if (choose(0, 1) == 0) {
    return 0;
  }
  plugSamples.resize(4096);
  return reinterpret_cast<std::intptr_t>(plugSamples.data());
}

// What the host does from inside a call starts chains of reports of its own:
// the report depth counts only reports of writes the module made in answer to
// a report, so that its limit catches a module that keeps answering its own
// changes, not a host that acts a few levels deep (the inside-call hook bounds
// its own nesting).
void ReferenceHost::actInside(Instance& instance, bool audioSide, std::int32_t operation) {
  if (options.insideCall && !instance.closed) {
    const int outerReportDepth = reportDepth;
    reportDepth = 0;
    options.insideCall(instance, audioSide, operation);
    reportDepth = outerReportDepth;
  }
}

} // namespace zav::host
