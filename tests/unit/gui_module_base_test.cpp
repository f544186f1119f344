// The GUI dispatcher and the typed pin operations, as a host reaches them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/gui_module_base.h"

namespace zav {
namespace {

// What the probe's hooks saw, and what the fake host answers.
struct Seen {
  // hook holds the name each Probe hook pushes; a hook that does not take an argument leaves it at
  // its default here, which the dispatch test checks against 0, nullptr and 0.0f.
  std::string hook;
  std::int32_t a = 0;
  std::int32_t b = 0;
  void* c = nullptr;
  float d = 0.0f;
  GuiModuleBase* module = nullptr;
};

// One entry per call to fakeHost, in call order, with every argument as the module passed it.
struct HostCallRecord {
  void* record;
  std::int32_t operation, a, b;
  void* c;
  float d;
  // A text handed to the host lives only for the call: the host copies it then.
  std::string text;
};

// State shared by every test in the file; SetUp resets all of it before each one.
std::vector<HostCallRecord> hostCalls;
// Returned by fakeHost for every operation except a list-text read that has a buffer, which
// answers 0.
std::intptr_t hostAnswer = 0;
// Its four raw bytes are copied into the module's buffer on a value read, so int and float reads
// see the same bits.
std::int32_t cellValue = 0;
std::u16string wideText;
bool leaveWideTextUnterminated = false;

std::intptr_t fakeHost(void* record, std::int32_t operation, std::int32_t a, std::int32_t b,
                       void* c, float d) {
  // Only a set-text call with a non-null pointer is copied, and the copy is made during the call
  // because the test reads it afterwards.
  const bool textGiven = operation == gui_host_op::kSetPinText && c != nullptr;
  hostCalls.push_back({record, operation, a, b, c, d, textGiven ? static_cast<char*>(c) : ""});
  if (operation == gui_host_op::kGetPinValue && c != nullptr) {
    std::memcpy(c, &cellValue, 4);
  }
  // A list-text call with no buffer is the size query: it answers hostAnswer as the size the
  // module should allocate.
  if (operation == gui_host_op::kGetPinListText) {
    if (c == nullptr) {
      return hostAnswer;
    }
    auto* buffer = static_cast<char16_t*>(c);
    // b carries the buffer's capacity in char16_t units, and the copy never writes past it.
    const std::size_t capacity = static_cast<std::size_t>(b);
    std::size_t i = 0;
    for (; i < capacity && i < wideText.size(); ++i) {
      buffer[i] = wideText[i];
    }
    // A terminator is written only while room remains, so with capacity 4 and "Off,On,Auto" the
    // buffer holds "Off," and nothing ends it.
    if (!leaveWideTextUnterminated && i < capacity) {
      buffer[i] = u'\0';
    }
    return 0;
  }
  return hostAnswer;
}

class Probe : public GuiModuleBase {
public:
  // 0x5eed goes to the record's reserved word, which the record test reads back; answer10 is what
  // the operation 10 hook returns.
  Probe(std::vector<Seen>& seen, bool& destroyed, bool answer10 = false)
      : GuiModuleBase(&fakeHost, 0x5eed), seen(seen), destroyed(destroyed), answer10(answer10) {}
  // The flag tells TearDown whether a close already destroyed the probe.
  ~Probe() override { destroyed = true; }

protected:
  void initialise(bool loaded) override {
    seen.push_back({loaded ? "initialise loaded" : "initialise new"});
  }
  void close() override { seen.push_back({"close"}); }
  void onOperation2(std::int32_t a, void* c) override { seen.push_back({"2", a, 0, c}); }
  void onOperation3(void* c, float d, OperationPair ab) override {
    seen.push_back({"3", ab.a, ab.b, c, d});
  }
  void onOperation4(void* c, float d, OperationPair ab) override {
    seen.push_back({"4", ab.a, ab.b, c, d});
  }
  void onOperation5(void* c, float d, OperationPair ab) override {
    seen.push_back({"5", ab.a, ab.b, c, d});
  }
  // The hook takes b before a; storing them back as a, b lets the table compare them in dispatch
  // order.
  void onOperation6(std::int32_t b, std::int32_t a, void* c) override {
    seen.push_back({"6", a, b, c});
  }
  void onOperation8(void* c) override { seen.push_back({"8", 0, 0, c}); }
  void onOperation9(void* c) override { seen.push_back({"9", 0, 0, c}); }
  bool onOperation10() override {
    seen.push_back({"10"});
    return answer10;
  }
  void onRefreshList(std::int32_t a) override { seen.push_back({"refresh list", a}); }
  void onClearList(std::int32_t a) override { seen.push_back({"clear list", a}); }
  // The event's module is kept so the test can check it is the record's object.
  void onPinChange(GuiPin event) override {
    seen.push_back({"pin", event.index, 0, nullptr, 0.0f, event.module});
  }

private:
  std::vector<Seen>& seen;
  bool& destroyed;
  bool answer10;
};

class GuiDispatcherTest : public ::testing::Test {
protected:
  void SetUp() override {
    hostCalls.clear();
    hostAnswer = 0;
    cellValue = 0;
    wideText.clear();
    leaveWideTextUnterminated = false;
  }
  // Close destroys the probe, so it is sent only when no test did so.
  void TearDown() override {
    if (!destroyed) {
      send(gui_op::kClose);
    }
  }
  // Calls through the record's dispatcher pointer, as a host would.
  std::int32_t send(std::int32_t operation, std::int32_t a = 0, std::int32_t b = 0,
                    void* c = nullptr, float d = 0.0f) {
    return record->dispatcher(record, operation, a, b, c, d);
  }

  std::vector<Seen> seen;
  bool destroyed = false;
  // Made with new and never deleted here: a close destroys it.
  Probe* probe = new Probe(seen, destroyed);
  GuiHostRecord* record = probe->record();
};

TEST_F(GuiDispatcherTest, RecordIsWrittenOnceByTheConstructor) {
  EXPECT_EQ(record->magic, 0x5345504D);
  EXPECT_EQ(record->version, 1);
  EXPECT_EQ(record->dispatcher, &guiEntry);
  EXPECT_EQ(record->reserved, 0x5eed);
  EXPECT_EQ(record->object, static_cast<GuiModuleBase*>(probe));
  // Every word of the zero array must stay 0.
  for (std::int32_t word : record->zero) {
    EXPECT_EQ(word, 0);
  }
}

TEST_F(GuiDispatcherTest, OnlyAnArgumentOfOneInitialisesAsLoaded) {
  // 1 initialises as loaded; 2, 0 and -1 all initialise as new.
  for (std::int32_t a : {1, 2, 0, -1}) {
    EXPECT_EQ(send(gui_op::kInitialise, a), 0);
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].hook, "initialise loaded");
  EXPECT_EQ(seen[1].hook, "initialise new");
  EXPECT_EQ(seen[2].hook, "initialise new");
  EXPECT_EQ(seen[3].hook, "initialise new");
}

TEST_F(GuiDispatcherTest, EachOperationReachesItsHookWithItsArguments) {
  int cell = 0;
  void* c = &cell;
  struct Case {
    std::int32_t operation;
    const char* hook;
    std::int32_t expectedA, expectedB;
    bool passesC, passesD;
  };
  // Every case sends 11, 22, c and 1.5; a hook's Seen keeps only the arguments it takes. Operation
  // 6 still expects a=11, b=22, and operations 11 and 12 get only a, so c stays null.
  const Case cases[] = {
      {2, "2", 11, 0, true, false},
      {3, "3", 11, 22, true, true},
      {4, "4", 11, 22, true, true},
      {5, "5", 11, 22, true, true},
      {6, "6", 11, 22, true, false},
      {8, "8", 0, 0, true, false},
      {9, "9", 0, 0, true, false},
      {11, "refresh list", 11, 0, false, false},
      {12, "clear list", 11, 0, false, false},
  };
  for (const Case& expected : cases) {
    SCOPED_TRACE(expected.operation);
    seen.clear();
    EXPECT_EQ(send(expected.operation, 11, 22, c, 1.5f), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hook, expected.hook);
    EXPECT_EQ(seen[0].a, expected.expectedA);
    EXPECT_EQ(seen[0].b, expected.expectedB);
    EXPECT_EQ(seen[0].c, expected.passesC ? c : nullptr);
    EXPECT_EQ(seen[0].d, expected.passesD ? 1.5f : 0.0f);
  }
}

TEST_F(GuiDispatcherTest, PinChangeHandsTheEventItsIndexAndTheRecordsObject) {
  EXPECT_EQ(send(gui_op::kPinChanged, 3), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hook, "pin");
  EXPECT_EQ(seen[0].a, 3);
  EXPECT_EQ(seen[0].module, probe);
}

TEST_F(GuiDispatcherTest, UnknownOperationsCallNothingAndAnswerZero) {
  // Numbers past the last operation, negative ones and the largest int32 all fall through without
  // hook or host call.
  for (std::int32_t operation : {13, 100, -1, 0x7fffffff}) {
    EXPECT_EQ(send(operation, 1, 2), 0);
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(hostCalls.empty());
}

TEST_F(GuiDispatcherTest, CloseRunsCloseThenDestroysAndAnswersOne) {
  EXPECT_EQ(send(gui_op::kClose), 1);
  EXPECT_TRUE(destroyed);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hook, "close");
}

TEST(GuiDispatcher, Operation10AnswersTheHooksResult) {
  std::vector<Seen> seen;
  bool destroyed = false;
  // A probe made outside the fixture, so this test closes it itself to free it.
  GuiHostRecord* yes = (new Probe(seen, destroyed, true))->record();
  EXPECT_EQ(yes->dispatcher(yes, gui_op::kQuery10, 0, 0, nullptr, 0.0f), 1);
  yes->dispatcher(yes, gui_op::kClose, 0, 0, nullptr, 0.0f);

  class Plain : public GuiModuleBase {
  public:
    Plain() : GuiModuleBase(&fakeHost, 0) {}
  };
  // Plain overrides no hook, so operation 10 answers 0 through the base class and close still
  // answers 1.
  GuiHostRecord* plain = (new Plain)->record();
  EXPECT_EQ(plain->dispatcher(plain, gui_op::kQuery10, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(plain->dispatcher(plain, gui_op::kClose, 0, 0, nullptr, 0.0f), 1);
}

TEST_F(GuiDispatcherTest, ValueOperationsPassTheirArgumentsWhereTheHostLooks) {
  GuiPin pin = probe->getPin(4);
  EXPECT_EQ(pin.index, 4);
  EXPECT_EQ(pin.module, probe);

  pin.setInt(-7);
  pin.setFloat(2.25f);
  cellValue = 0x40490fdb; // pi as a float
  // getInt hands back the raw bits unchanged; getFloat reads the same four bytes as a float.
  EXPECT_EQ(pin.getInt(), 0x40490fdb);
  EXPECT_FLOAT_EQ(pin.getFloat(), 3.14159265f);

  // Two sets and two gets, each carrying the module's record and pin index 4.
  ASSERT_EQ(hostCalls.size(), 4u);
  for (const HostCallRecord& call : hostCalls) {
    EXPECT_EQ(call.record, record);
    EXPECT_EQ(call.a, 4);
  }
  // setInt puts its value in b with d at 0, and setFloat puts its value in d with b at 0.
  EXPECT_EQ(hostCalls[0].operation, gui_host_op::kSetPinValue);
  EXPECT_EQ(hostCalls[0].b, -7);
  EXPECT_EQ(hostCalls[0].d, 0.0f);
  EXPECT_EQ(hostCalls[1].b, 0);
  EXPECT_EQ(hostCalls[1].d, 2.25f);
  EXPECT_EQ(hostCalls[2].operation, gui_host_op::kGetPinValue);
  // A value read hands the host a buffer to write into.
  EXPECT_NE(hostCalls[2].c, nullptr);
}

TEST_F(GuiDispatcherTest, TextOperationsCopyAndNeverPassNull) {
  const std::string empty; // outlives the call, so the pointer passed can be read after it
  // Even an empty text is passed as a non-null pointer to an empty string.
  probe->setText(2, empty);
  ASSERT_EQ(hostCalls.size(), 1u);
  EXPECT_EQ(hostCalls[0].operation, gui_host_op::kSetPinText);
  ASSERT_NE(hostCalls[0].c, nullptr);
  EXPECT_EQ(hostCalls[0].text, "");

  hostAnswer = 0;
  // An answer of 0 is a null text pointer and reads as an empty string.
  EXPECT_EQ(probe->getText(2), "");
  char hostText[] = "abc";
  // The answer is a pointer to the host's own text; getText copies it, so changing hostText
  // afterwards leaves the copy as it was.
  hostAnswer = reinterpret_cast<std::intptr_t>(hostText);
  const std::string copy = probe->getText(2);
  hostText[0] = 'X';
  EXPECT_EQ(copy, "abc");
}

TEST_F(GuiDispatcherTest, WideTextAsksForTheSizeThenReadsNoFurtherThanThat) {
  hostAnswer = 0;
  // A size of 0 or a negative size gives an empty text, and no read follows.
  EXPECT_EQ(probe->getPin(3).getWideText(), u"");
  hostAnswer = -5;
  EXPECT_EQ(probe->getPin(3).getWideText(), u"");
  EXPECT_EQ(hostCalls.size(), 2u) << "no second call when the size is 0 or less";

  hostCalls.clear();
  wideText = u"Off,On";
  // Seven units: the six of "Off,On" and a terminator; the size query passes b=0 and no buffer,
  // the read passes b=7.
  hostAnswer = 7;
  EXPECT_EQ(probe->getPin(3).getWideText(), u"Off,On");
  ASSERT_EQ(hostCalls.size(), 2u);
  EXPECT_EQ(hostCalls[0].b, 0);
  EXPECT_EQ(hostCalls[0].c, nullptr);
  EXPECT_EQ(hostCalls[1].b, 7);

  wideText = u"Off,On,Auto";
  leaveWideTextUnterminated = true;
  hostAnswer = 4; // the host asks for less than it then writes
  // The result stops at the capacity of 4 even with no terminator in the buffer.
  EXPECT_EQ(probe->getPin(3).getWideText(), u"Off,");
}

} // namespace
} // namespace zav
