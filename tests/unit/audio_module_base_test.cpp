// The audio-side base: pin enumeration with plugs, process selection, the
// dispatcher's hooks and host events, seen from a host.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "framework/audio_module_base.h"

namespace zav {
namespace {

// The callback reaches this state through fakeHost. plugCount answers the plug count, buffer's
// address answers the plug buffer, operations logs every call, and queued keeps copies of the
// events sent.
struct FakeHost {
  std::int32_t plugCount = 0;
  float buffer[4] = {0.5f, 1.5f, 2.5f, 3.5f};
  std::vector<std::int32_t> operations;
  std::vector<HostEvent> queued;
};

// Set and cleared by the fixture. The callback dereferences it unchecked, so any host call made
// outside a fixture's life would crash.
FakeHost* fakeHost = nullptr;

// It answers block position 3 and offset 1, so a plug's sample read lands on buffer[3 − 1], which
// is 2.5.
std::intptr_t fakeHostCallback(void* /*record*/, std::int32_t operation, std::int32_t /*a*/,
                               std::int32_t /*b*/, void* c, float /*d*/) {
  fakeHost->operations.push_back(operation);
  switch (operation) {
  case audio_host_op::kGetPlugCount:
    return fakeHost->plugCount;
  case audio_host_op::kGetPlugBuffer:
    return reinterpret_cast<std::intptr_t>(fakeHost->buffer);
  case audio_host_op::kBlockPosition:
    return 3;
  case audio_host_op::kPlugBufferOffset:
    return 1;
  case audio_host_op::kQueueEvent:
    // The event is copied, so it stays readable after the caller's event is gone.
    fakeHost->queued.push_back(*static_cast<HostEvent*>(c));
    return 0;
  default:
    return 0;
  }
}

struct Declaration {
  std::int32_t type;
  std::int32_t flags;
  // variable defaults to null, so two-field initialisers declare pins without a module variable.
  void* variable = nullptr;
};

// An audio object with a declaration list of the test's choosing, recording
// the pins it was asked for and the hooks it ran.
class Probe : public AudioModuleBase {
public:
  Probe(std::vector<Declaration> declarations, HostCallback callback = &fakeHostCallback)
      : AudioModuleBase(callback, 0), declarations(std::move(declarations)) {}

  // Every index asked is logged, refused ones included, so tests can check the order the base asks
  // in. An out-of-range index answers false, and that refusal is what ends the base's enumeration.
  bool getPinProperties(std::int32_t index, PinProperties& properties) override {
    queried.push_back(index);
    if (index < 0 || index >= static_cast<std::int32_t>(declarations.size())) {
      return false;
    }
    const Declaration& pin = declarations[static_cast<std::size_t>(index)];
    properties.dataType = pin.type;
    properties.flags = pin.flags;
    properties.variable = pin.variable;
    return true;
  }
  void onPlugStateChange(AudioPlug& plug) override {
    hooks.push_back("plug " + std::to_string(plug.index) + " state " + std::to_string(plug.state));
  }
  void onOperation8() override { hooks.push_back("8"); }
  void onOperation8Value(std::int32_t value) override {
    hooks.push_back("8 value " + std::to_string(value));
  }
  void onHookCallEvent(std::int32_t stamp, std::int32_t value, std::int16_t extra) override {
    hooks.push_back("hook call " + std::to_string(stamp) + " " + std::to_string(value) + " " +
                    std::to_string(extra));
  }
  void onOperation12(std::int32_t b, std::int32_t a, void* c) override {
    hooks.push_back("12 " + std::to_string(b) + " " + std::to_string(a) + (c ? " c" : " null"));
  }

  std::vector<Declaration> declarations;
  std::vector<std::int32_t> queried;
  std::vector<std::string> hooks;
};

// With kNoPlug on every pin, kRampLikePins below declares five pins of which none takes a plug.
constexpr std::int32_t kRampFlags = pin_flag::kNoPlug | pin_flag::kHost20000;
constexpr std::int32_t kInt = static_cast<std::int32_t>(PinDataType::Int);
constexpr std::int32_t kFloat = static_cast<std::int32_t>(PinDataType::Float);
constexpr std::int32_t kAudio = static_cast<std::int32_t>(PinDataType::Audio);
constexpr std::int32_t kText = static_cast<std::int32_t>(PinDataType::Text);
constexpr std::int32_t kList = static_cast<std::int32_t>(PinDataType::List);

const std::vector<Declaration> kRampLikePins = {{kInt, kRampFlags},
                                                {kInt, kRampFlags},
                                                {kFloat, kRampFlags},
                                                {kFloat, kRampFlags},
                                                {kList, kRampFlags}};

class AudioBaseTest : public ::testing::Test {
protected:
  AudioBaseTest() { fakeHost = &host; }
  ~AudioBaseTest() override { fakeHost = nullptr; }
  FakeHost host;
};

// With a count of zero, open asks only pin 0 and then index −1.
TEST_F(AudioBaseTest, OpenWithNoPlugsAsksForPinZeroAndTheOneBefore) {
  Probe probe(kRampLikePins);
  probe.open();
  EXPECT_EQ(probe.plugCount(), 0);
  EXPECT_EQ(probe.queried, (std::vector<std::int32_t>{0, -1}));
}

// Enumeration runs until pin 5 refuses, then asks pin 4 once more; the expected list pins this
// order down.
TEST_F(AudioBaseTest, PinsWithoutPlugsTakeNoneWhateverTheCount) {
  host.plugCount = 5;
  Probe probe(kRampLikePins);
  probe.open();
  EXPECT_EQ(probe.plugCount(), 0) << "no pin takes a plug, so none is made";
  // Pins 0 to 5 until pin 5 refuses, then the last pin that answered again.
  EXPECT_EQ(probe.queried, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 4}));
}

// Plug indices skip pins marked kNoPlug unless kForcePlug is also set. The kRepeatLast pin fills
// plugs 2 to 5 so the total reaches the host's count of 6.
TEST_F(AudioBaseTest, PlugIndicesCountOnlyPinsThatTakeAPlugAndTheLastRepeats) {
  float variable = 0.0f;
  host.plugCount = 6;
  Probe probe({
      {kInt, pin_flag::kNoPlug},                          // no plug, no index
      {kFloat, 0, &variable},                             // plug 0, the module's variable
      {kAudio, pin_flag::kNoPlug | pin_flag::kForcePlug}, // plug 1, forced
      {kText, pin_flag::kRepeatLast},                     // plug 2, and stands for the rest
  });
  probe.open();
  ASSERT_EQ(probe.plugCount(), 6);

  const AudioPlug& first = *probe.getPlug(0);
  EXPECT_EQ(first.owner, &probe);
  EXPECT_EQ(first.dataType, kFloat);
  EXPECT_EQ(first.valueRef, &variable);

  const AudioPlug& forced = *probe.getPlug(1);
  EXPECT_EQ(forced.dataType, kAudio);
  // The forced audio plug's value store holds the host's buffer address.
  EXPECT_EQ(*static_cast<float* const*>(forced.valueRef), host.buffer);
  EXPECT_EQ(probe.getPlug(1)->readSample(), host.buffer[2]) << "position 3 - 1";

  for (std::int32_t i = 2; i < 6; ++i) {
    SCOPED_TRACE(i);
    const AudioPlug& plug = *probe.getPlug(i);
    EXPECT_EQ(plug.index, i);
    EXPECT_EQ(plug.dataType, kText);
    EXPECT_EQ(plug.valueRef, nullptr) << "a text plug has no value store";
  }
  // Indices outside 0 to 5 give null in both directions.
  EXPECT_EQ(probe.getPlug(6), nullptr);
  EXPECT_EQ(probe.getPlug(-1), nullptr);
}

TEST_F(AudioBaseTest, EachDataTypeGetsItsValueStore) {
  struct Case {
    std::int32_t type;
    bool ownCell;
  };
  // List, Float, Int and type 4 get the plug's own cell as their store, while Text, type 2 and
  // type 99 get none. The cell starts at zero either way.
  for (const Case c : {Case{kList, true}, Case{kText, false}, Case{4, true}, Case{kFloat, true},
                       Case{kInt, true}, Case{2, false}, Case{99, false}}) {
    SCOPED_TRACE(c.type);
    host.plugCount = 1;
    Probe probe({{c.type, 0}});
    probe.open();
    const AudioPlug& plug = *probe.getPlug(0);
    EXPECT_EQ(plug.valueRef, c.ownCell ? static_cast<const void*>(&plug.cell) : nullptr);
    EXPECT_EQ(plug.cell, 0u);
  }
}

// With a null callback, neither selecting a process nor opening reaches the host, and callHost
// answers 0.
TEST_F(AudioBaseTest, WithoutACallbackNothingIsAskedAndNoPlugIsMade) {
  Probe probe({{kInt, 0}}, nullptr);
  probe.selectProcess(ProcessSelection{&idleProcess, {1, 2, 3}});
  probe.open();
  EXPECT_EQ(probe.plugCount(), 0);
  EXPECT_EQ(probe.callHost(audio_host_op::kGetPlugCount), 0);
  EXPECT_TRUE(host.operations.empty());
}

// The host hears operation 22 only when the selection changes. Words count only beside a non-null
// function: {0, 7, 0} and the switch to null each send 22, while null with other words sends
// nothing.
TEST_F(AudioBaseTest, ProcessSelectionTellsTheHostOnlyOfAChange) {
  Probe probe(kRampLikePins);
  AudioHostRecord* record = probe.record();
  EXPECT_EQ(record->process, &idleProcess);
  probe.selectProcess(ProcessSelection{&idleProcess, {0, 0, 0}}); // the same
  EXPECT_TRUE(host.operations.empty());
  probe.selectProcess(ProcessSelection{&idleProcess, {0, 7, 0}}); // other words
  probe.selectProcess(ProcessSelection{nullptr, {1, 1, 1}});
  probe.selectProcess(ProcessSelection{nullptr, {2, 2, 2}}); // null functions are equal
  EXPECT_EQ(host.operations, (std::vector<std::int32_t>{22, 22}));
  EXPECT_EQ(record->process, nullptr);
}

TEST_F(AudioBaseTest, DispatcherHandsOnItsHooksArguments) {
  auto* probe = new Probe(kRampLikePins);
  AudioHostRecord* record = probe->record();
  auto send = [&](std::int32_t operation, std::int32_t a, std::int32_t b, void* c) {
    return record->dispatcher(record, operation, a, b, c, 0.0f);
  };
  // A zero or negative argument runs only onOperation8. A positive one runs it and then
  // onOperation8Value, which gives the expected "8", "8", "8 value 5", "8".
  EXPECT_EQ(send(audio_op::kHook8, 0, 0, nullptr), 0);
  EXPECT_EQ(send(audio_op::kHook8, 5, 0, nullptr), 0);
  EXPECT_EQ(send(audio_op::kHook8, -3, 0, nullptr), 0);
  int cell = 0;
  // kHook12 hands its arguments on as b, then a: the call with a = 4 and b = 9 logs "12 9 4".
  EXPECT_EQ(send(audio_op::kHook12, 4, 9, &cell), 0);
  EXPECT_EQ(probe->hooks, (std::vector<std::string>{"8", "8", "8 value 5", "8", "12 9 4 c"}));
  // A null record to fill answers 0; unknown operations answer 0 as well, and only close answers
  // 1.
  EXPECT_EQ(send(audio_op::kGetPinProperties, 0, 0, nullptr), 0) << "no record to fill";
  for (const std::int32_t unknown : {4, 5, 7, 9, 14, -1}) {
    EXPECT_EQ(send(unknown, 1, 1, &cell), 0);
  }
  EXPECT_EQ(send(audio_op::kClose, 0, 0, nullptr), 1);
}

TEST_F(AudioBaseTest, EventsReachPlugsAndHooks) {
  host.plugCount = 2;
  auto* probe = new Probe({{kInt, 0}, {kInt, 0}});
  AudioHostRecord* record = probe->record();
  record->dispatcher(record, audio_op::kOpen, 0, 0, nullptr, 0.0f);
  auto deliver = [&](HostEvent event) { record->event(record->object, &event); };

  // The event fields read stamp, type, value, extra and target, so this sets plug 1 to state 3.
  deliver(HostEvent{0, event_type::kPlugState, 3, 0, 1, 0});
  EXPECT_EQ(probe->getPlug(1)->state, 3);
  deliver(HostEvent{0, event_type::kPlugState, 1, 0, 0, 0}); // state 1 is handed on, then cleared
  EXPECT_EQ(probe->getPlug(0)->state, 0);
  deliver(HostEvent{0, event_type::kPlugState, 2, 0, 2, 0}); // no such plug
  deliver(HostEvent{0, event_type::kPlugState, 2, 0, -1, 0});
  // The extra 0x12348001 reaches the hook as its low 16 bits, 0x8001, which is −32767 as an int16.
  deliver(HostEvent{11, event_type::kHookCall, 22, 0x12348001, 0, 0});
  // An unknown type and a null event are both ignored without a hook.
  deliver(HostEvent{0, 99, 0, 0, 0, 0});
  record->event(record->object, nullptr);
  EXPECT_EQ(probe->hooks, (std::vector<std::string>{"plug 1 state 3", "plug 0 state 1",
                                                    "hook call 11 22 -32767"}));
  record->dispatcher(record, audio_op::kClose, 0, 0, nullptr, 0.0f);
}

// A plug-state event reaches a plug only when open initialised it, whatever
// the host counted and whatever index it names; anything else is ignored and
// the object goes on answering.
TEST_F(AudioBaseTest, PlugStateEventsReachOnlyInitialisedPlugs) {
  // Pin 1 takes no plug: pins 0 and 2 take plugs 0 and 1, and a larger count
  // leaves the rest of the host's plugs without a pin.
  const std::vector<Declaration> pins = {{kInt, 0}, {kInt, pin_flag::kNoPlug}, {kFloat, 0}};
  constexpr std::int32_t kPinsThatTakeAPlug = 2;
  // Counts run up to INT32_MAX, while only min(count, 2) plugs are made.
  for (const std::int32_t count : {0, 1, 5, INT32_MAX}) {
    host.plugCount = count;
    const std::int32_t initialised = std::min(count, kPinsThatTakeAPlug);
    // Targets are intptr_t so that count − 1 gives −1 for a count of 0.
    for (const std::intptr_t target :
         {std::intptr_t{0}, std::intptr_t{count} - 1, std::intptr_t{count}, std::intptr_t{-1}}) {
      for (const std::int32_t state : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message()
                     << "count " << count << ", plug " << target << ", state " << state);
        auto* probe = new Probe(pins);
        AudioHostRecord* record = probe->record();
        ASSERT_EQ(record->dispatcher(record, audio_op::kOpen, 0, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(probe->plugCount(), initialised) << "only plugs a pin can fill are made";
        HostEvent event{0, event_type::kPlugState, state, 0, target, 0};
        record->event(record->object, &event);

        // In range, the hook sees the state as sent, and the plug keeps it unless it is 1, which
        // is cleared to 0.
        if (target >= 0 && target < initialised) {
          const auto plug = static_cast<std::int32_t>(target);
          EXPECT_EQ(probe->hooks, (std::vector<std::string>{"plug " + std::to_string(plug) +
                                                            " state " + std::to_string(state)}));
          EXPECT_EQ(probe->getPlug(plug)->state, state == 1 ? 0 : state);
        } else {
          EXPECT_TRUE(probe->hooks.empty());
        }
        // Whatever the event did, the object must still answer pin properties, process and close.
        PinProperties pin{};
        EXPECT_EQ(record->dispatcher(record, audio_op::kGetPinProperties, 2, 0, &pin, 0.0f), 1);
        EXPECT_EQ(pin.dataType, kFloat);
        EXPECT_EQ(record->process(record->object, 0, 0), 0);
        EXPECT_EQ(record->dispatcher(record, audio_op::kClose, 0, 0, nullptr, 0.0f), 1);
      }
    }
  }
}

// A repeating last pin stands for every plug the host counts, up to the
// named limit: a count of 2^31 − 1 costs no more than the limit.
TEST_F(AudioBaseTest, ARepeatingPinFillsAtMostTheLimit) {
  // A host count of INT32_MAX is capped at kMaxRepeatedPlugs. Plug 0 is the float pin, because pin
  // 0 takes none.
  host.plugCount = INT32_MAX;
  Probe probe({{kInt, pin_flag::kNoPlug}, {kFloat, 0}, {kInt, pin_flag::kRepeatLast}});
  probe.open();
  ASSERT_EQ(probe.plugCount(), kMaxRepeatedPlugs);
  EXPECT_EQ(probe.getPlug(0)->dataType, kFloat);
  const AudioPlug& last = *probe.getPlug(kMaxRepeatedPlugs - 1);
  EXPECT_EQ(last.owner, &probe);
  EXPECT_EQ(last.index, kMaxRepeatedPlugs - 1);
  EXPECT_EQ(last.dataType, kInt);

  // Only limit − 1 exists, so the event naming the limit itself must be ignored.
  for (const std::int32_t plug : {kMaxRepeatedPlugs - 1, kMaxRepeatedPlugs}) {
    HostEvent event{0, event_type::kPlugState, 2, 0, plug, 0};
    audioEvent(&probe, &event);
  }
  EXPECT_EQ(probe.hooks, (std::vector<std::string>{"plug " + std::to_string(kMaxRepeatedPlugs - 1) +
                                                   " state 2"}));
}

// A global counter, because countRun is passed as a plain function pointer with no captures.
int operationRuns = 0;
void countRun(AudioModuleBase& /*object*/) { ++operationRuns; }

// sendCallEvent queues one kRunOperation event stamped 42 with value and extra at 0.
TEST_F(AudioBaseTest, RunOperationEventsRunOnlyWhatTheObjectQueued) {
  Probe probe(kRampLikePins);
  operationRuns = 0;
  probe.sendCallEvent(42, &countRun);
  ASSERT_EQ(host.queued.size(), 1u);
  const HostEvent sent = host.queued[0];
  EXPECT_EQ(sent.stamp, 42);
  EXPECT_EQ(sent.type, event_type::kRunOperation);
  EXPECT_EQ(sent.value, 0);
  EXPECT_EQ(sent.extra, 0);

  HostEvent madeUp = sent;
  // A target shifted by 16 matches nothing the object queued, so nothing runs. The real target,
  // delivered twice, runs its function only once.
  madeUp.target += 16; // an address the object never sent
  audioEvent(&probe, &madeUp);
  EXPECT_EQ(operationRuns, 0);
  HostEvent back = sent;
  audioEvent(&probe, &back);
  audioEvent(&probe, &back); // delivered twice, run once
  EXPECT_EQ(operationRuns, 1);
}

} // namespace
} // namespace zav
