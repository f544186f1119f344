// What the reference host holds against a module, on hand-made objects that
// misbehave on purpose: a call with a record after its object's close, and a
// process call that does not answer what the host's idle call answered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/clocks.h"
#include "host/reference_host.h"

namespace zav::host {
namespace {

// A GUI object that answers a pin change with `writes` writes to pin 0, and
// that the test owns: a close only marks it.
struct WritingGui {
  GuiHostRecord record{kGuiRecordMagic, 1, &dispatch, 0, this, {}};
  int writes = 2;
  bool closeReceived = false;

  static std::int32_t dispatch(GuiHostRecord* record, std::int32_t operation, std::int32_t,
                               std::int32_t, void*, float) {
    auto* self = static_cast<WritingGui*>(record->object);
    if (operation == gui_op::kClose) {
      self->closeReceived = true;
      return 1;
    }
    if (operation == gui_op::kPinChanged) {
      for (int i = 0; i < self->writes; ++i) {
        ReferenceHost::callback(record, gui_host_op::kSetPinValue, 0, i + 1, nullptr, 0.0f);
      }
    }
    return 0;
  }
};

bool anyFaultSays(const ReferenceHost& host, const std::string& words) {
  for (const std::string& fault : host.protocolFaults()) {
    if (fault.find(words) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A check may set a pin a broken module did not declare (it declared fewer
// than its kind has), also from inside that module's own call: the host
// leaves it alone, reports no change, and throws nothing through the module.
TEST(UndeclaredPin, IsLeftAloneBySetsFromOutsideAndTicks) {
  // The objects outlive the host, which closes them when it ends.
  WritingGui gui;
  WritingGui pinless;
  VirtualClock clock;
  ReferenceHost host(clock);
  gui.writes = 0;
  Instance& lone = host.adopt(&gui.record, {PinDataType::Int});
  EXPECT_NO_THROW(host.setInt(lone, 3, 5));
  EXPECT_NO_THROW(host.setFloat(lone, 2, 1.5f));
  EXPECT_NO_THROW(host.setText(lone, 4, "x"));
  EXPECT_NO_THROW(host.setListText(lone, 4, u"a,b"));
  EXPECT_NO_THROW(host.setInt(lone, -1, 5));
  EXPECT_EQ(lone.pins.size(), 1u);
  EXPECT_EQ(lone.pins[0].asInt(), 0);
  Instance& none = host.adopt(&pinless.record, std::vector<PinDataType>{});
  EXPECT_NO_THROW(host.tick(none));
  EXPECT_TRUE(host.protocolFaults().empty());
}

TEST(CallsAfterClose, AWriteAfterACloseFromInsideTheCallIsAFault) {
  for (const bool faulted : {true, false}) {
    VirtualClock clock;
    ReferenceHost host(clock);
    host.options.callsAfterCloseAreFaults = faulted;
    WritingGui gui;
    Instance& instance = host.adopt(&gui.record, {PinDataType::Int});
    host.options.closeInsideNextCall = true; // at the first write
    host.setInt(instance, 0, 5);
    EXPECT_TRUE(gui.closeReceived);
    EXPECT_EQ(anyFaultSays(host, "host operation 15 on the GUI record after the object's close"),
              faulted);
    host.reapClosed();
  }
}

TEST(CallsAfterClose, ACallOnARecordTheHostClosedAndForgotIsAFault) {
  VirtualClock clock;
  ReferenceHost host(clock);
  host.options.callsAfterCloseAreFaults = true;
  WritingGui gui;
  gui.writes = 1;
  Instance& instance = host.adopt(&gui.record, {PinDataType::Int});
  host.setInt(instance, 0, 5);
  EXPECT_TRUE(host.protocolFaults().empty());
  host.destroy(instance);
  ASSERT_TRUE(gui.closeReceived);
  EXPECT_TRUE(host.protocolFaults().empty());
  ReferenceHost::callback(&gui.record, gui_host_op::kGetPinValue, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(anyFaultSays(host, "host operation 14 on the GUI record after the object's close"));
}

// An audio object whose process passes on the idle call's answer plus `skew`.
struct IdleAudio {
  AudioHostRecord record{kAudioRecordMagic, 1,       0,  this,     0,   &dispatch,
                         &process,          nullptr, {}, 44100.0f, 1024};
  std::int32_t skew = 0;
  bool callsIdle = true;

  static std::intptr_t dispatch(AudioHostRecord*, std::int32_t operation, std::int32_t,
                                std::int32_t, void*, float) {
    return operation == audio_op::kClose ? 1 : 0;
  }
  static std::int32_t process(void* object, std::int32_t, std::int32_t) {
    auto* self = static_cast<IdleAudio*>(object);
    const auto idle = self->callsIdle
                          ? ReferenceHost::callback(&self->record, audio_host_op::kProcessIdle, 0,
                                                    0, nullptr, 0.0f)
                          : 0;
    return static_cast<std::int32_t>(idle) + self->skew;
  }
};

TEST(ProcessAnswer, ProcessMustAnswerWhatTheIdleCallAnswered) {
  struct Case {
    std::int32_t skew;
    bool callsIdle;
    bool faulted;
  };
  for (const Case c :
       {Case{0, true, false}, Case{1, true, true}, Case{0, false, false}, Case{3, false, true}}) {
    // The object outlives the host, which closes it when it ends.
    IdleAudio audio;
    VirtualClock clock;
    ReferenceHost host(clock);
    // Always the last choice: the idle call is answered with all bits set (-1).
    host.options.hostileAnswers = [](std::uint64_t, std::uint64_t high) { return high; };
    audio.skew = c.skew;
    audio.callsIdle = c.callsIdle;
    Instance& instance = host.adopt(nullptr, &audio.record);
    const std::int32_t answered = host.process(instance);
    EXPECT_EQ(answered, (c.callsIdle ? -1 : 0) + c.skew);
    EXPECT_EQ(anyFaultSays(host, "process answered"), c.faulted) << c.skew << " " << c.callsIdle;
  }
}

// A byte that starts no valid UTF-8 sequence widens to U+FFFD alone: the
// commas after it still separate list items.
TEST(Widen, AnInvalidSequenceTakesNoByteAfterIt) {
  struct Case {
    std::string narrow;
    std::u16string wide;
  };
  const Case cases[] = {
      {"a,b", u"a,b"},
      {"\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80", u"\u00E9,\u20AC,\U0001F600"},
      {"\xC3,b", u"\uFFFD,b"},
      {"\xE2\x82,b", u"\uFFFD\uFFFD,b"},
      {"\xF0\x9F\x98,", u"\uFFFD\uFFFD\uFFFD,"},
      {"\x80,\xFF,", u"\uFFFD,\uFFFD,"},
      {"\xC0\xAF,", u"\uFFFD\uFFFD,"},                   // overlong
      {"\xED\xA0\x80,", u"\uFFFD\uFFFD\uFFFD,"},         // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
      {"x\xC3", u"x\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widen(c.narrow), c.wide) << c.narrow;
  }
}

} // namespace
} // namespace zav::host
