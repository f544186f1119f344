// The reference host as the fuzzers and the validator use it: it reads no
// further than a module's buffer, names every breach of the interface, stops
// reports that would nest without end, and its glide checker tells a glide
// that ends right from one that does not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/gui_module_base.h"
#include "host/glide_checker.h"
#include "ramp/ramp_float.h"
#include "tests/support/host_fixture.h"

namespace zav {
namespace {

// A module whose pin-change handler runs whatever the test gives it.
class Scripted : public GuiModuleBase {
public:
  using Script = std::function<void(Scripted&, std::int32_t pin)>;
  Scripted(Script onChange) : GuiModuleBase(&host::ReferenceHost::callback, 0), script(onChange) {}

protected:
  void onPinChange(GuiPin event) override { script(*this, event.index); }

private:
  Script script;
};

class HostileHostTest : public test::HostFixture {
protected:
  void adoptScripted(Scripted::Script script) {
    auto* object = new Scripted(std::move(script));
    module = &host.adopt(object->record(), {PinDataType::Int, PinDataType::Int, PinDataType::Float,
                                            PinDataType::Float, PinDataType::List});
  }
  std::string faults() {
    std::string all;
    for (const std::string& fault : host.protocolFaults()) {
      all += fault + "\n";
    }
    return all;
  }
};

TEST_F(HostileHostTest, ReadsAListTextNoFurtherThanItsBuffer) {
  adoptScripted([](Scripted& self, std::int32_t) {
    // A whole buffer of text and no terminator, as a module that overran its
    // own list buffer would hand it over.
    std::vector<char> buffer(kListTextCapacity, 'x');
    self.callHost(gui_host_op::kSetPinListText, 2, kListTextCapacity, buffer.data());
  });
  host.setInt(*module, 2, 1);
  EXPECT_EQ(pinCell(2).listText.size(), static_cast<std::size_t>(kListTextCapacity));
  EXPECT_NE(faults().find("not terminated within its 1000-byte buffer"), std::string::npos)
      << faults();
}

TEST_F(HostileHostTest, NamesPinsTheModuleDoesNotHaveAndNullTexts) {
  adoptScripted([](Scripted& self, std::int32_t) {
    self.setInt(7, 1);
    self.getInt(-1);
    self.callHost(gui_host_op::kSetPinText, 2, 0, nullptr);
  });
  host.setInt(*module, 2, 1);
  EXPECT_EQ(host.strayPinAccesses(), 2);
  EXPECT_NE(faults().find("host operation 15 on pin 7"), std::string::npos) << faults();
  EXPECT_NE(faults().find("host operation 14 on pin -1"), std::string::npos) << faults();
  EXPECT_NE(faults().find("null text"), std::string::npos) << faults();
}

TEST_F(HostileHostTest, StopsReportsThatWouldNestWithoutEnd) {
  int handled = 0;
  // No busy flag: every write reported back is handled and writes again.
  adoptScripted([&](Scripted& self, std::int32_t pin) {
    ++handled;
    self.setInt(pin, handled);
  });
  host.options.reportWritesBack = true;
  host.setInt(*module, 2, 1);
  EXPECT_EQ(handled, host.options.maxReportDepth);
  EXPECT_NE(faults().find("nested 8 deep"), std::string::npos) << faults();
}

TEST_F(HostileHostTest, ClosesAModuleInsideItsCallAndServesItUntilTheCallReturns) {
  int destroyedAt = -1;
  int step = 0;
  struct Closing final : Scripted {
    Closing(Script script, int& destroyedAt, int& step)
        : Scripted(std::move(script)), destroyedAt(destroyedAt), step(step) {}
    ~Closing() override { destroyedAt = step; }
    int& destroyedAt;
    int& step;
  };
  auto* object = new Closing(
      [&](Scripted& self, std::int32_t) {
        step = 1;
        self.setInt(0, 5); // the host closes the module here
        step = 2;
        // and still serves it: a module of ours goes quiet once closed, so the
        // call comes as one that ignores the close would make it
        host::ReferenceHost::callback(self.record(), gui_host_op::kSetPinValue, 1, 6, nullptr,
                                      0.0f);
        step = 3;
      },
      destroyedAt, step);
  module = &host.adopt(object->record(), {PinDataType::Int, PinDataType::Int, PinDataType::Float,
                                          PinDataType::Float, PinDataType::List});
  host.options.closeInsideNextCall = true;
  host.setInt(*module, 2, 1);
  EXPECT_EQ(destroyedAt, 3) << "destroyed only once its operation returned";
  EXPECT_TRUE(module->closed);
  EXPECT_EQ(pinCell(1).asInt(), 6);
  host.setInt(*module, 2, 2); // sends nothing to a closed module
  host.reapClosed();
  EXPECT_TRUE(host.instances().empty());
  module = nullptr;
}

// Under hostile answers, a very long text answer is the pin's text (or an x)
// repeated to between 64 KiB and 1 MiB: the range above 64 KiB halved as
// many times as chosen, then as much of it as chosen.
TEST_F(HostileHostTest, AVeryLongTextAnswerRepeatsThePinText) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::uint64_t kMost = UINT64_MAX;
  struct Case {
    std::string pinText;
    std::uint64_t halvings;
    std::uint64_t extra;
    std::size_t length;
  };
  const Case cases[] = {
      {"abc", 0, kMost, 1024 * kKiB},
      {"abc", 0, 0, 64 * kKiB},
      {"abc", 1, kMost, 64 * kKiB + 480 * kKiB},
      {"", 12, kMost, 64 * kKiB + 240},
      {std::string(70 * kKiB, 'q'), 0, 7, 64 * kKiB + 7}, // the pin's text cut
  };
  std::string answer;
  adoptScripted([&answer](Scripted& self, std::int32_t) { answer = self.getText(3); });
  std::vector<std::uint64_t> choices;
  host.options.hostileAnswers = [&choices](std::uint64_t low, std::uint64_t) {
    if (choices.empty()) {
      return low;
    }
    const std::uint64_t choice = choices.front();
    choices.erase(choices.begin());
    return choice;
  };
  for (const Case& c : cases) {
    pinCell(3).text = c.pinText;
    choices = {3, c.halvings, c.extra}; // 3: a very long answer
    host.setInt(*module, 2, 1);
    const std::string unit = c.pinText.empty() ? "x" : c.pinText;
    ASSERT_EQ(answer.size(), c.length) << c.halvings << " " << c.extra;
    for (std::size_t i = 0; i < answer.size(); ++i) {
      ASSERT_EQ(answer[i], unit[i % unit.size()]) << "byte " << i << " of " << c.length;
    }
  }
}

// A text the module hands over must read the same when the host reads it again
// once it has acted from inside the call.
TEST_F(HostileHostTest, NamesAHandedTextThatChangedDuringItsCall) {
  struct Case {
    const char* name;
    void (*change)(char* text);
    bool faulted;
  };
  const Case cases[] = {
      {"unchanged", [](char*) {}, false},
      {"a byte changed", [](char* text) { text[2] = 'Z'; }, true},
      {"cut short", [](char* text) { text[3] = '\0'; }, true},
      {"its terminator overwritten", [](char* text) { text[7] = 'Z'; }, true},
  };
  for (const Case& c : cases) {
    char handed[16] = "gliding";
    adoptScripted([&handed](Scripted& self, std::int32_t pin) {
      if (pin == 2) {
        self.callHost(gui_host_op::kSetPinText, 3, 0, handed);
      }
    });
    host.options.insideCall = [&](host::Instance&, bool, std::int32_t) { c.change(handed); };
    host.setInt(*module, 2, 1);
    host.options.insideCall = nullptr;
    EXPECT_EQ(faults().find("changed while the call was still in progress") != std::string::npos,
              c.faulted)
        << c.name << ": " << faults();
    host.clearProtocolFaults();
    host.destroy(*module);
  }
  module = nullptr;
}

class GlideCheckerTest : public test::RampFixture<RampFloat> {
protected:
  host::GlideChecker checker{host, 0, host::valueKindOfClass("RampFloat")};
};

TEST_F(GlideCheckerTest, AGlideThatEndsRightPasses) {
  host.initialise(*module, false);
  const std::int64_t start = test::moduleClock().nowMs();
  host.setFloat(*module, 2, 10.0f);
  EXPECT_TRUE(checker.gliding(*module));
  tickAt(start, 500);
  tickAt(start, 1001);
  EXPECT_FALSE(checker.gliding(*module));
  EXPECT_EQ(checker.finishedGlides(), 1);
  EXPECT_EQ(checker.predictedFinishes(), 1);
  EXPECT_TRUE(checker.faults().empty()) << checker.faults().front();
}

TEST_F(GlideCheckerTest, APassDuringAGlideBecomesItsTarget) {
  host.initialise(*module, false);
  host.setInt(*module, 4, 1); // left glides, right passes
  const std::int64_t start = test::moduleClock().nowMs();
  host.setFloat(*module, 2, 10.0f);
  tickAt(start, 100);
  host.setFloat(*module, 3, -4.0f);
  tickAt(start, 1001);
  EXPECT_EQ(pinCell(2).asFloat(), -4.0f);
  EXPECT_EQ(checker.predictedFinishes(), 1);
  EXPECT_TRUE(checker.faults().empty()) << checker.faults().front();
}

// A fake ramp: starts a glide like the real ones (the Morph Time read from
// pin 1 and written to the Ticker) and ends it as the test says.
void startOrFinish(Scripted& self, std::int32_t pin, bool zeroTheTicker, float ends) {
  if (pin == 2) {
    self.setInt(0, self.getInt(1));
  } else if (pin == 0) {
    self.setFloat(3, ends);
    self.setFloat(2, ends);
    if (zeroTheTicker) {
      self.setInt(0, 0);
    }
  }
}

TEST_F(HostileHostTest, GlideCheckerCatchesALateTickThatDoesNotFinish) {
  host::GlideChecker checker(host, 0, host::valueKindOfClass("RampFloat"));
  adoptScripted([](Scripted& self, std::int32_t pin) { startOrFinish(self, pin, false, 5.0f); });
  pinCell(1).setInt(100);
  const std::int64_t start = test::moduleClock().nowMs();
  host.setFloat(*module, 2, 5.0f);
  tickAt(start, 100); // not yet past the Morph Time: nothing expected
  EXPECT_TRUE(checker.faults().empty());
  tickAt(start, 101);
  ASSERT_EQ(checker.faults().size(), 1u);
  EXPECT_NE(checker.faults()[0].find("did not finish it"), std::string::npos)
      << checker.faults()[0];
}

TEST_F(HostileHostTest, GlideCheckerCatchesAFinishOffTheTarget) {
  host::GlideChecker checker(host, 0, host::valueKindOfClass("RampFloat"));
  adoptScripted([](Scripted& self, std::int32_t pin) { startOrFinish(self, pin, true, 4.0f); });
  pinCell(1).setInt(100);
  const std::int64_t start = test::moduleClock().nowMs();
  host.setFloat(*module, 2, 5.0f);
  tickAt(start, 101);
  ASSERT_EQ(checker.faults().size(), 1u);
  EXPECT_NE(checker.faults()[0].find("toward 5 left pin 3 at 4"), std::string::npos)
      << checker.faults()[0];
}

} // namespace
} // namespace zav
