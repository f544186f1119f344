// Every deliverable of modules/manifest.txt loaded as a host loads it: its
// exports, its identity, its pin declarations and its audio side, knowing only
// the binary interface and the kind its row names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/value_kinds.h"
#include "modules/deliverables.h"
#include "tests/support/host_fixture.h"

namespace zav::manifest {
// A deliverable in test names and messages, by its file.
std::ostream& operator<<(std::ostream& out, const Deliverable& deliverable) {
  return out << deliverable.file;
}
} // namespace zav::manifest

namespace zav {
namespace {

using manifest::Deliverable;

// Splits on '\n' and always returns at least one piece: "a\nb" gives {"a", "b"}, "a\n" gives {"a",
// ""} and "" gives {""}. So a text with 13 line breaks yields the 14 pieces the about check
// expects.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> split;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    split.push_back(text.substr(begin, end - begin));
  }
  // The piece after the last line break, empty when the text ends with one; a trailing break would
  // therefore add an empty 15th piece.
  split.push_back(text.substr(begin));
  return split;
}

// Each test runs against the parameter's deliverable, which SetUp loads by its file before the
// test body.
class DeliverableTest : public test::LoadedFixture,
                        public ::testing::WithParamInterface<Deliverable> {
protected:
  void SetUp() override { load(GetParam().file); }
  // Keeps only the calls marked audioSide from what takeCalls returns, so the exact call counts
  // below see no GUI-side calls.
  std::vector<host::HostCall> audioCalls() {
    std::vector<host::HostCall> audio;
    for (const host::HostCall& call : takeCalls()) {
      if (call.audioSide) {
        audio.push_back(call);
      }
    }
    return audio;
  }
};

TEST_P(DeliverableTest, PropertiesNameTheModuleAndLeaveTheHostsWordsAlone) {
  ModuleProperties props;
  // The 0xA5 fill lets a field the call leaves alone be told from one it wrote; unused12 and
  // unused16 must still hold the fill afterwards.
  std::memset(&props, 0xA5, sizeof props);
  const ModuleProperties before = props;
  ASSERT_EQ(library->getModuleProperties(0, &props), 1);
  EXPECT_STREQ(props.name, GetParam().moduleName);
  EXPECT_EQ(props.identifier, props.name);
  EXPECT_EQ(props.sdkVersion, 2230);
  EXPECT_EQ(props.unused12, before.unused12);
  EXPECT_EQ(props.unused16, before.unused16);

  const std::vector<std::string> about = lines(props.about);
  ASSERT_EQ(about.size(), 14u);
  EXPECT_EQ(about[0], std::string(GetParam().moduleName) + " - v1.0.0");
  // rfind with start position 0 can only match at 0, so comparing the result with 0 is a prefix
  // test.
  EXPECT_EQ(about[1].rfind("By ", 0), 0u);
  EXPECT_EQ(about[3].rfind("Website: ", 0), 0u);
  EXPECT_EQ(about[5].rfind("Email: ", 0), 0u);
  for (const std::size_t empty : {2u, 4u, 6u, 8u, 10u, 12u}) {
    EXPECT_EQ(about[empty], "") << empty;
  }
  EXPECT_EQ(about[7], "This module ramps from a beginning value to an ending value over a "
                      "specified duration of time.");
  EXPECT_EQ(about[13].substr(0, 50), "This module is designed to work in tandem with the");
}

TEST_P(DeliverableTest, PropertiesOfAnotherIndexWriteOnlyTheSdkVersion) {
  // Module index 0 is the only one: 1 and -1 must return 0 and leave name, identifier and about as
  // the 0x5A fill, while sdkVersion is still written.
  for (const std::int32_t index : {1, -1}) {
    ModuleProperties props;
    std::memset(&props, 0x5A, sizeof props);
    const ModuleProperties before = props;
    EXPECT_EQ(library->getModuleProperties(index, &props), 0);
    EXPECT_EQ(props.name, before.name);
    EXPECT_EQ(props.identifier, before.identifier);
    EXPECT_EQ(props.about, before.about);
    EXPECT_EQ(props.sdkVersion, 2230);
  }
}

TEST_P(DeliverableTest, MakeModuleMakesOnlyKindsOneAndTwoOfModuleZero) {
  struct Case {
    std::int32_t index, kind;
  };
  // Kinds 3 and 0 of module 0, and kinds 2 and 1 of indexes 1 and -1, must all yield no object.
  for (const Case c : {Case{0, 3}, Case{0, 0}, Case{1, 2}, Case{1, 1}, Case{-1, 2}}) {
    EXPECT_EQ(library->makeModule(c.index, c.kind, &host::ReferenceHost::callback, 0), nullptr)
        << c.index << "/" << c.kind;
  }
  // Kind 2 makes the GUI record and kind 1 the audio record; the last argument (77 or 78) must
  // land in each record's reserved field, which tells the two calls apart.
  auto* gui =
      static_cast<GuiHostRecord*>(library->makeModule(0, 2, &host::ReferenceHost::callback, 77));
  auto* audio =
      static_cast<AudioHostRecord*>(library->makeModule(0, 1, &host::ReferenceHost::callback, 78));
  ASSERT_NE(gui, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(gui->magic, 0x5345504D);
  EXPECT_EQ(gui->reserved, 77);
  EXPECT_EQ(audio->magic, 0x5345504C);
  EXPECT_EQ(audio->version, 1);
  EXPECT_EQ(audio->reserved, 78);
  EXPECT_EQ(audio->sampleRate, 44100.0f);
  EXPECT_EQ(audio->blockSize, 1024);
  // Each record's own dispatcher closes it and answers 1, so neither object outlives the test.
  EXPECT_EQ(gui->dispatcher(gui, gui_op::kClose, 0, 0, nullptr, 0.0f), 1);
  EXPECT_EQ(audio->dispatcher(audio, audio_op::kClose, 0, 0, nullptr, 0.0f), 1);
}

TEST_P(DeliverableTest, DeclaresItsPins) {
  // The pin word and data type of pins 2 and 3 come from the row's value kind, so a manifest row
  // naming the wrong kind fails here.
  const host::ValueKind* kind = host::valueKindOfClass(GetParam().kind);
  ASSERT_NE(kind, nullptr) << GetParam().kind << " has no row in host/value_kinds.cpp";
  const std::string word(kind->name);
  const auto type = static_cast<std::int32_t>(kind->pinType);
  struct Row {
    const char* name;
    std::int32_t direction, type;
    const char* defaultText;
    const char* listText;
    std::int32_t flags;
  };
  // Expected rows indexed by pin number: pins 2 and 3 share a name and differ only in direction (0
  // and 1), and Curve lists "Exponential" only for a deliverable whose row enables it.
  const Row rows[] = {
      {"Ticker", 0, 8, "0", nullptr, 0x20400},
      {"Morph Time", 0, 8, "1000", nullptr, 0x30400},
      {word.c_str(), 0, type, "0", nullptr, 0x20400},
      {word.c_str(), 1, type, "0", nullptr, 0x20400},
      {"Passing Mode", 3, 0, "0", "L+>R,L+>R & L<-R,L<+R,L<+R & L->R,L<+>R", 0x20400},
      {"Curve", 3, 0, "0",
       GetParam().exponentialCurve ? "Linear,Ease In,Ease Out,Ease In-Out,Exponential"
                                   : "Linear,Ease In,Ease Out,Ease In-Out",
       0x20400},
      {"Gliding", 1, 4, "0", nullptr, 0x20400},
  };
  // A Curve module has pin 5 "Curve", and pin 6 "Gliding" where its row says
  // so; the others end at pin 4.
  const std::int32_t pinCount = host::pinCountOf(GetParam().moduleName);
  // 5 pins, plus one for Curve and one for Gliding: a Curve module without Gliding has 6.
  EXPECT_EQ(pinCount, 5 + (GetParam().curvePin ? 1 : 0) + (GetParam().glidingPin ? 1 : 0));
  for (std::int32_t index = 0; index < pinCount; ++index) {
    SCOPED_TRACE(index);
    const Row& row = rows[index];
    PinProperties pin{};
    // The record starts zeroed, so pin.variable and pin.zero stay at zero only if the query either
    // writes zero or leaves them untouched.
    ASSERT_EQ(host.sendAudio(*module, audio_op::kGetPinProperties, index, 0, &pin), 1);
    EXPECT_EQ(pin.variable, nullptr);
    EXPECT_STREQ(pin.name, row.name);
    EXPECT_EQ(pin.direction, row.direction);
    EXPECT_EQ(pin.dataType, row.type);
    EXPECT_STREQ(pin.defaultText, row.defaultText);
    if (row.listText == nullptr) {
      EXPECT_EQ(pin.listText, nullptr);
    } else {
      EXPECT_STREQ(pin.listText, row.listText);
    }
    EXPECT_EQ(pin.flags, row.flags);
    EXPECT_EQ(pin.zero, 0);
  }
  // One past the last pin and -1 both answer 0 and must leave every byte of the zeroed record at
  // zero.
  for (const std::int32_t index : {pinCount, -1}) {
    PinProperties pin{};
    EXPECT_EQ(host.sendAudio(*module, audio_op::kGetPinProperties, index, 0, &pin), 0);
    const PinProperties zeroed{};
    EXPECT_EQ(std::memcmp(&pin, &zeroed, sizeof pin), 0);
  }
}

// A host may hand over a record it did not zero: the query writes only the
// fields that apply to the pin and leaves every other byte as the host left it.
TEST_P(DeliverableTest, APinQueryWritesOnlyTheFieldsThatApply) {
  const std::int32_t pinCount = host::pinCountOf(GetParam().moduleName);
  // 0 to 7 reach past the most pins any module declares (7), so each module also sees undeclared
  // indexes here.
  for (const std::int32_t index : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
    SCOPED_TRACE(index);
    PinProperties pin;
    std::memset(&pin, 0xA5, sizeof pin);
    const PinProperties before = pin;
    const bool declared = index >= 0 && index < pinCount;
    ASSERT_EQ(host.sendAudio(*module, audio_op::kGetPinProperties, index, 0, &pin),
              declared ? 1 : 0);
    if (!declared) {
      EXPECT_EQ(std::memcmp(&pin, &before, sizeof pin), 0);
      continue;
    }
    // Name and default text must differ from the fill pattern, so they were written; variable and
    // zero must keep it.
    EXPECT_NE(pin.name, before.name);
    EXPECT_NE(pin.defaultText, before.defaultText);
    EXPECT_EQ(pin.variable, before.variable);
    EXPECT_EQ(pin.zero, before.zero);
    if (index == 4) {
      EXPECT_STREQ(pin.listText, "L+>R,L+>R & L<-R,L<+R,L<+R & L->R,L<+>R");
    } else if (index == 5) {
      // The expected Curve list depends on whether the module offers Exponential, so it is looked
      // up by module name.
      EXPECT_STREQ(pin.listText, host::curveListTextOf(GetParam().moduleName));
    } else {
      EXPECT_EQ(pin.listText, before.listText) << "a pin without a list text writes none";
    }
  }
}

TEST_P(DeliverableTest, OpenInstallsTheIdleProcessOnceAndAsksForThePlugCount) {
  // Open behaves the same whether the host reports 0 or 5 plugs.
  for (const std::int32_t plugs : {0, 5}) {
    SCOPED_TRACE(plugs);
    host.options.plugCount = plugs;
    host::Instance* fresh = host.create(*library);
    ASSERT_NE(fresh, nullptr);
    // Drops the calls made while creating the instance, so only open's calls are counted.
    takeCalls();
    const ProcessFunction before = fresh->audio->process;
    // Open answers 0 and makes exactly two audio-side calls, in this order: the process-function
    // change, then the plug-count query. The process pointer must be replaced.
    EXPECT_EQ(host.sendAudio(*fresh, audio_op::kOpen), 0);
    std::vector<host::HostCall> calls = audioCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, audio_host_op::kProcessFunctionChanged);
    EXPECT_EQ(calls[1].operation, audio_host_op::kGetPlugCount);
    EXPECT_NE(fresh->audio->process, before);

    // The process function sends processIdle and answers the host's answer.
    EXPECT_EQ(fresh->audio->process(fresh->audio->object, 0, 0), 0);
    calls = audioCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, audio_host_op::kProcessIdle);

    // A second open only queries the plug count again: the process function is installed just
    // once.
    host.sendAudio(*fresh, audio_op::kOpen); // no second processFunctionChanged
    calls = audioCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, audio_host_op::kGetPlugCount);
    host.destroy(*fresh);
  }
}

// No ramp pin takes a plug, so whatever the host counted at open no plug is
// initialised and every plug-state event is ignored; the object goes on
// answering pin queries, process and close.
TEST_P(DeliverableTest, PlugStateEventsToPlugsNoPinTookAreIgnored) {
  // 4 counts × 4 target plugs × 3 states gives 48 fresh instances. The targets are the first plug,
  // the last counted one, one past it and a negative index, computed in intptr_t width.
  for (const std::int32_t count : {0, 1, 5, INT32_MAX}) {
    for (const std::intptr_t target :
         {std::intptr_t{0}, std::intptr_t{count} - 1, std::intptr_t{count}, std::intptr_t{-1}}) {
      for (const std::int32_t state : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message()
                     << "count " << count << ", plug " << target << ", state " << state);
        host.options.plugCount = count;
        host::Instance* fresh = host.create(*library);
        ASSERT_NE(fresh, nullptr);
        host.sendAudio(*fresh, audio_op::kOpen);
        takeCalls();
        // A plug-state event carrying the state and target plug under test, sent straight to the
        // audio object's event function.
        HostEvent event{0, event_type::kPlugState, state, 0, target, 0};
        fresh->audio->event(fresh->audio->object, &event);
        EXPECT_TRUE(audioCalls().empty()) << "an ignored event asks the host nothing";

        PinProperties pin{};
        // After the ignored event, pin queries and process still answer as on an untouched
        // instance.
        EXPECT_EQ(host.sendAudio(*fresh, audio_op::kGetPinProperties, 4, 0, &pin), 1);
        EXPECT_STREQ(pin.name, "Passing Mode");
        EXPECT_EQ(fresh->audio->process(fresh->audio->object, 0, 0), 0);
        const std::vector<host::HostCall> calls = audioCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].operation, audio_host_op::kProcessIdle);
        host.destroy(*fresh); // closes both objects
      }
    }
  }
}

TEST_P(DeliverableTest, ProcessInfoIsOneRecordPointingAtTheLatestCaller) {
  // Only `module` is opened; `other` stays on its idle process, which is what lets the last check
  // tell the two functions apart.
  host::Instance* other = host.create(*library);
  ASSERT_NE(other, nullptr);
  host.sendAudio(*module, audio_op::kOpen);
  const auto* first =
      reinterpret_cast<ProcessSelectionInfo*>(host.sendAudio(*other, audio_op::kGetProcessInfo));
  const auto* second =
      reinterpret_cast<ProcessSelectionInfo*>(host.sendAudio(*module, audio_op::kGetProcessInfo));
  // Both objects get the same record back, so the record is shared rather than one per instance.
  ASSERT_EQ(first, second);
  EXPECT_EQ(second->one, 1);
  EXPECT_EQ(second->selectionSize, 16);
  EXPECT_EQ(second->zero, 0);
  // The record's current entry follows whichever object asked last: now `module`, and after
  // `other` asks again, no longer `module`'s function.
  EXPECT_EQ(second->current->function, module->audio->process);
  host.sendAudio(*other, audio_op::kGetProcessInfo);
  EXPECT_NE(second->current->function, module->audio->process)
      << "the other, unopened object's idle process";
}

TEST_P(DeliverableTest, SampleRateAndBlockSizeLandInTheRecord) {
  // The sample rate travels in the float argument and the block size in the integer value
  // argument.
  host.sendAudio(*module, audio_op::kSetSampleRate, 0, 0, nullptr, 48000.0f);
  host.sendAudio(*module, audio_op::kSetBlockSize, 0, 256);
  EXPECT_EQ(module->audio->sampleRate, 48000.0f);
  EXPECT_EQ(module->audio->blockSize, 256);
  // An operation code the module does not handle (99) answers 0.
  EXPECT_EQ(host.sendAudio(*module, 99), 0);
}

// Each instantiation is named by its deliverable's file name up to the first dot, so names stay
// unique only while those stems differ.
INSTANTIATE_TEST_SUITE_P(Deliverables, DeliverableTest,
                         ::testing::ValuesIn(manifest::kDeliverables), [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace zav
