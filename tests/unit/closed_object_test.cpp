// A host may close an object from inside one of that object's own host calls
// and forget its record at once. From that close on the object must not call
// the host with the record again: every path of every operation is tried by
// closing inside each host call it makes in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/audio_module_base.h"
#include "ramp/deliverable.h"
#include "ramp/ramp_bool.h"
#include "ramp/ramp_float.h"
#include "ramp/ramp_int.h"
#include "ramp/ramp_list.h"
#include "ramp/ramp_text.h"
#include "tests/support/test_clock.h"

namespace zav {
namespace {

// A host of five pins that closes the object making its host call number
// closeInsideCall (counted from 0) inside that call, and from then on notes
// every call that still comes with the closed record.
struct ClosingHost {
  PinDataType types[5] = {};
  std::uint32_t bits[5] = {};
  std::string texts[5];
  std::u16string lists[5];
  std::int32_t plugCount = 0;
  float buffer[4] = {0.5f, 1.5f, 2.5f, 3.5f};

  int callsServed = 0;
  int closeInsideCall = -1;
  void* closedRecord = nullptr;
  std::vector<std::int32_t> callsAfterClose;

  std::intptr_t serveGui(std::int32_t operation, std::int32_t a, std::int32_t b, void* c, float d) {
    if (a < 0 || a >= 5) {
      return 0;
    }
    const auto pin = static_cast<std::size_t>(a);
    switch (operation) {
    case gui_host_op::kGetPinValue:
      std::memcpy(c, &bits[pin], sizeof bits[pin]);
      return 0;
    case gui_host_op::kSetPinValue:
      if (types[pin] == PinDataType::Float) {
        std::memcpy(&bits[pin], &d, sizeof d);
      } else {
        bits[pin] = static_cast<std::uint32_t>(b);
      }
      return 0;
    case gui_host_op::kGetPinText:
      return reinterpret_cast<std::intptr_t>(texts[pin].c_str());
    case gui_host_op::kSetPinText:
      texts[pin] = static_cast<const char*>(c);
      return 0;
    case gui_host_op::kGetPinListText: {
      const auto needed = static_cast<std::int32_t>(lists[pin].size() + 1);
      if (c == nullptr) {
        return needed;
      }
      const std::u16string& list = lists[pin];
      std::memcpy(c, list.c_str(),
                  static_cast<std::size_t>(std::min(b, needed)) * sizeof(char16_t));
      return 0;
    }
    default:
      return 0;
    }
  }

  std::intptr_t serveAudio(std::int32_t operation) {
    switch (operation) {
    case audio_host_op::kGetPlugCount:
      return plugCount;
    case audio_host_op::kGetPlugBuffer:
      return reinterpret_cast<std::intptr_t>(buffer);
    case audio_host_op::kBlockPosition:
      return 2;
    default:
      return 0;
    }
  }

  // The host's side of a close: both record kinds start with their magic.
  static void close(void* record) {
    std::int32_t magic = 0;
    std::memcpy(&magic, record, sizeof magic);
    if (magic == kGuiRecordMagic) {
      auto* gui = static_cast<GuiHostRecord*>(record);
      gui->dispatcher(gui, gui_op::kClose, 0, 0, nullptr, 0.0f);
    } else {
      auto* audio = static_cast<AudioHostRecord*>(record);
      audio->dispatcher(audio, audio_op::kClose, 0, 0, nullptr, 0.0f);
    }
  }
};

ClosingHost* closingHost = nullptr;

std::intptr_t closingCallback(void* record, std::int32_t operation, std::int32_t a, std::int32_t b,
                              void* c, float d) {
  ClosingHost& host = *closingHost;
  if (record != nullptr && record == host.closedRecord) {
    host.callsAfterClose.push_back(operation);
    return 0;
  }
  const int number = host.callsServed++;
  std::int32_t magic = 0;
  std::memcpy(&magic, record, sizeof magic);
  const std::intptr_t answer =
      magic == kGuiRecordMagic ? host.serveGui(operation, a, b, c, d) : host.serveAudio(operation);
  if (number == host.closeInsideCall) {
    host.closedRecord = record;
    ClosingHost::close(record);
  }
  return answer;
}

// ---------------------------------------------------------------------------
// GUI side: the five ramp kinds.

struct Kind {
  const char* name;
  GuiHostRecord* (*make)(HostCallback callback);
  PinDataType type;
  // Gives a value side a value other than what Initialise wrote there.
  void (*setOtherValue)(ClosingHost& host, std::int32_t pin);
};

template <class Ramp> GuiHostRecord* makeRamp(HostCallback callback) {
  return (new Ramp(callback, 0))->record();
}

void otherFloat(ClosingHost& host, std::int32_t pin) {
  const float value = 10.0f;
  std::memcpy(&host.bits[pin], &value, sizeof value);
}
void otherNumber(ClosingHost& host, std::int32_t pin) { host.bits[pin] = 1; }
void otherText(ClosingHost& host, std::int32_t pin) { host.texts[pin] = "ten"; }
void otherItem(ClosingHost& host, std::int32_t pin) {
  host.lists[pin] = u"a,b,c";
  host.bits[pin] = 2;
}

const Kind kKinds[] = {
    {"Float", &makeRamp<RampFloat>, PinDataType::Float, &otherFloat},
    {"Int", &makeRamp<RampInt>, PinDataType::Int, &otherNumber},
    {"Bool", &makeRamp<RampBool>, PinDataType::Bool, &otherNumber},
    {"Text", &makeRamp<RampText>, PinDataType::Text, &otherText},
    {"List", &makeRamp<RampList>, PinDataType::List, &otherItem},
};

// Sends one GUI operation to the object under test.
struct GuiDriver {
  ClosingHost& host;
  GuiHostRecord* record;
  const Kind& kind;

  void send(std::int32_t operation, std::int32_t a = 0) {
    record->dispatcher(record, operation, a, 0, nullptr, 0.0f);
  }
  void change(std::int32_t pin) { send(gui_op::kPinChanged, pin); }
  void initialiseNew() { send(gui_op::kInitialise, 0); }
  void startGlide() {
    kind.setOtherValue(host, 2);
    change(2);
  }
};

struct GuiScenario {
  const char* name;
  std::function<void(GuiDriver&)> before; // brings the object to where the operation starts
  std::function<void(GuiDriver&)> operation;
};

const GuiScenario kGuiScenarios[] = {
    {"Initialise as new", [](GuiDriver&) {}, [](GuiDriver& drive) { drive.initialiseNew(); }},
    {"Initialise as loaded", [](GuiDriver& drive) { drive.kind.setOtherValue(drive.host, 2); },
     [](GuiDriver& drive) { drive.send(gui_op::kInitialise, 1); }},
    {"Initialise, right side driving",
     [](GuiDriver& drive) {
       drive.host.bits[4] = 2;
       drive.kind.setOtherValue(drive.host, 3);
     },
     [](GuiDriver& drive) { drive.send(gui_op::kInitialise, 1); }},
    {"glide start", [](GuiDriver& drive) { drive.initialiseNew(); },
     [](GuiDriver& drive) { drive.startGlide(); }},
    {"tick step",
     [](GuiDriver& drive) {
       drive.initialiseNew();
       drive.startGlide();
       test::moduleClock().set(5500);
     },
     [](GuiDriver& drive) { drive.change(0); }},
    {"glide finish",
     [](GuiDriver& drive) {
       drive.initialiseNew();
       drive.startGlide();
       test::moduleClock().set(7000);
     },
     [](GuiDriver& drive) { drive.change(0); }},
    {"pass-through",
     [](GuiDriver& drive) {
       drive.initialiseNew();
       drive.host.bits[4] = 1; // left glides, right passes
       drive.change(4);
       drive.kind.setOtherValue(drive.host, 3);
     },
     [](GuiDriver& drive) { drive.change(3); }},
    {"Morph Time change", [](GuiDriver& drive) { drive.initialiseNew(); },
     [](GuiDriver& drive) { drive.change(1); }},
    {"list refresh",
     [](GuiDriver& drive) {
       drive.initialiseNew();
       drive.kind.setOtherValue(drive.host, 2);
     },
     [](GuiDriver& drive) { drive.send(gui_op::kRefreshList, 2); }},
    {"list clear", [](GuiDriver& drive) { drive.initialiseNew(); },
     [](GuiDriver& drive) { drive.send(gui_op::kClearList, 3); }},
};

class ClosedObjectTest : public ::testing::Test {
protected:
  ClosedObjectTest() { closingHost = nullptr; }
  ~ClosedObjectTest() override { closingHost = nullptr; }

  // A fresh host holding pins of the kind's types, on a clock at 5000 ms.
  ClosingHost& freshHost(PinDataType valueType) {
    host = ClosingHost{};
    const PinDataType types[5] = {PinDataType::Int, PinDataType::Int, valueType, valueType,
                                  PinDataType::List};
    std::copy(std::begin(types), std::end(types), host.types);
    closingHost = &host;
    test::moduleClock().set(5000);
    return host;
  }

  // Runs the scenario on a fresh object, the host closing it inside the
  // operation's host call `closeAt` (or never, for -1). Answers how many host
  // calls the operation made.
  int runGui(const Kind& kind, const GuiScenario& scenario, int closeAt) {
    freshHost(kind.type);
    GuiDriver drive{host, kind.make(&closingCallback), kind};
    scenario.before(drive);
    const int callsBefore = host.callsServed;
    if (closeAt >= 0) {
      host.closeInsideCall = callsBefore + closeAt;
    }
    scenario.operation(drive);
    if (closeAt < 0) {
      drive.send(gui_op::kClose);
    }
    return host.callsServed - callsBefore;
  }

  ClosingHost host;
};

TEST_F(ClosedObjectTest, AGuiObjectClosedInsideAnyOfItsHostCallsCallsNoMore) {
  for (const Kind& kind : kKinds) {
    for (const GuiScenario& scenario : kGuiScenarios) {
      const int calls = runGui(kind, scenario, -1);
      for (int closeAt = 0; closeAt < calls; ++closeAt) {
        SCOPED_TRACE(testing::Message()
                     << kind.name << ", " << scenario.name << ", closed inside host call "
                     << closeAt << " of " << calls);
        runGui(kind, scenario, closeAt);
        EXPECT_NE(host.closedRecord, nullptr);
        EXPECT_TRUE(host.callsAfterClose.empty())
            << host.callsAfterClose.size() << " calls, the first operation "
            << host.callsAfterClose.front();
      }
    }
  }
}

// The scenarios are no empty shells: each main operation makes host calls,
// and a glide start, left alone, ends by starting the Ticker.
TEST_F(ClosedObjectTest, TheOperationsTriedCallTheHost) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (const GuiScenario& scenario : kGuiScenarios) {
      const int calls = runGui(kind, scenario, -1);
      if (std::string(scenario.name).rfind("list", 0) != 0) {
        EXPECT_GT(calls, 0) << scenario.name;
      }
    }
    runGui(kind, kGuiScenarios[3], -1);
    EXPECT_EQ(host.bits[0], 1000u) << "the glide start wrote the Morph Time to the Ticker";
  }
}

// ---------------------------------------------------------------------------
// Audio side: the ramps' RampAudio, and an object whose plugs call the host.

class PluggedAudio : public AudioModuleBase {
public:
  PluggedAudio() : AudioModuleBase(&closingCallback, 0) {}

  bool getPinProperties(std::int32_t index, PinProperties& properties) override {
    if (index < 0 || index > 2) {
      return false;
    }
    properties.dataType = static_cast<std::int32_t>(PinDataType::Audio);
    properties.flags = index == 1 ? pin_flag::kNoPlug : 0;
    return true;
  }
  // Reads a sample (two host calls) and queues an event (one more).
  void onPlugStateChange(AudioPlug& plug) override {
    plug.readSample();
    sendEvent(0, event_type::kHookCall, 0, 0, 0);
  }
};

struct AudioScenario {
  const char* name;
  AudioHostRecord* (*make)();
  std::int32_t plugCount;
  void (*before)(AudioHostRecord* record);
  void (*operation)(AudioHostRecord* record);
};

void nothing(AudioHostRecord* /*record*/) {}
void openObject(AudioHostRecord* record) {
  record->dispatcher(record, audio_op::kOpen, 0, 0, nullptr, 0.0f);
}
void sendPlugState(AudioHostRecord* record) {
  HostEvent event{0, event_type::kPlugState, 2, 0, 1, 0};
  record->event(record->object, &event);
}

AudioHostRecord* makeRampAudioObject() { return makeRampAudio<RampFloat>(&closingCallback, 0); }
AudioHostRecord* makePluggedAudio() { return (new PluggedAudio)->record(); }

const AudioScenario kAudioScenarios[] = {
    {"ramp open, no plugs", &makeRampAudioObject, 0, &nothing, &openObject},
    {"ramp open, five plugs", &makeRampAudioObject, 5, &nothing, &openObject},
    {"open with audio plugs", &makePluggedAudio, 5, &nothing, &openObject},
    {"plug-state event", &makePluggedAudio, 5, &openObject, &sendPlugState},
};

TEST_F(ClosedObjectTest, AnAudioObjectClosedInsideAnyOfItsHostCallsCallsNoMore) {
  // Runs the scenario on a fresh object, the host closing it inside the
  // operation's host call `closeAt` (or never, for -1). Answers how many host
  // calls the operation made.
  const auto run = [this](const AudioScenario& scenario, int closeAt) {
    freshHost(PinDataType::Float);
    host.plugCount = scenario.plugCount;
    AudioHostRecord* record = scenario.make();
    scenario.before(record);
    const int callsBefore = host.callsServed;
    if (closeAt >= 0) {
      host.closeInsideCall = callsBefore + closeAt;
    }
    scenario.operation(record);
    if (closeAt < 0) {
      record->dispatcher(record, audio_op::kClose, 0, 0, nullptr, 0.0f);
    }
    return host.callsServed - callsBefore;
  };
  for (const AudioScenario& scenario : kAudioScenarios) {
    const int calls = run(scenario, -1);
    EXPECT_GT(calls, 0) << scenario.name;
    for (int closeAt = 0; closeAt < calls; ++closeAt) {
      SCOPED_TRACE(testing::Message()
                   << scenario.name << ", closed inside host call " << closeAt << " of " << calls);
      run(scenario, closeAt);
      EXPECT_NE(host.closedRecord, nullptr);
      EXPECT_TRUE(host.callsAfterClose.empty())
          << host.callsAfterClose.size() << " calls, the first operation "
          << host.callsAfterClose.front();
    }
  }
}

} // namespace
} // namespace zav
