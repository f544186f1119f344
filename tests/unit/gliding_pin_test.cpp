// Pin 6 "Gliding" of a Curve module: 1 from a glide start from rest to the
// finish, 0 after every Initialise; nothing else writes it, and a change of it
// that the host reports does nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/glide_checker.h"
#include "host/value_kinds.h"
#include "ramp/ramp_float.h"
#include "tests/support/host_fixture.h"

namespace zav {
namespace {

using host::HostCall;

class GlidingPinTest : public test::CurveFixture<RampFloat> {
protected:
  // The module's pin writes since the last call, in order: a side by its pin
  // number, the Ticker and Gliding pins with the int written ("0=1000 6=1").
  std::string writes() {
    std::string order;
    for (const HostCall& call : takeCalls()) {
      if (call.operation != gui_host_op::kSetPinValue) {
        continue;
      }
      order += order.empty() ? "" : " ";
      order += std::to_string(call.a);
      if (call.a == pin::kTicker || call.a == pin::kGliding) {
        order += "=" + std::to_string(call.b);
      }
    }
    return order;
  }

  // A life of the module: each step, then the writes it must make.
  void live() {
    host.initialise(*module, false);
    EXPECT_EQ(writes(), "0=0 1 2 3 4 5 3 6=0") << "new";
    host.setInt(*module, pin::kPassingMode, 1); // L+>R & L<-R: the right side passes
    writes();
    const std::int64_t start = test::moduleClock().nowMs();
    host.setFloat(*module, pin::kLeft, 10.0f);
    EXPECT_EQ(writes(), "0=1000 6=1") << "start from rest";
    tickAt(start, 300);
    EXPECT_EQ(writes(), "3") << "tick";
    host.setFloat(*module, pin::kLeft, 20.0f);
    EXPECT_EQ(writes(), "0=1000") << "retarget";
    host.setFloat(*module, pin::kRight, 7.0f);
    EXPECT_EQ(writes(), "2") << "pass-through";
    host.setInt(*module, pin::kGliding, 0);
    host.setInt(*module, pin::kGliding, 1);
    EXPECT_EQ(writes(), "") << "a change of pin 6 from the host";
    tickAt(start, 1301);
    EXPECT_EQ(writes(), "3 2 0=0 6=0") << "finish";
    tickAt(start, 1400);
    EXPECT_EQ(writes(), "") << "a tick at rest";

    const std::int64_t next = test::moduleClock().nowMs();
    host.setFloat(*module, pin::kLeft, 30.0f);
    EXPECT_EQ(writes(), "0=1000 6=1") << "start from rest again";
    host.initialise(*module, true);
    EXPECT_EQ(writes(), "3 6=0") << "loaded during a glide";
    tickAt(next, 500);
    EXPECT_EQ(writes(), "") << "the glide ended with Initialise";
    host.setFloat(*module, pin::kLeft, 40.0f);
    EXPECT_EQ(writes(), "0=1000 6=1") << "a start after Initialise is from rest";
  }
};

TEST_F(GlidingPinTest, ShowsEachGlideFromItsStartFromRestToItsFinish) { live(); }

// A host that reports every write back before it returns: the reports of pin
// 6 (and of every other pin written) are dropped, and nothing more is written.
TEST_F(GlidingPinTest, WritesBackReportedByTheHostChangeNothing) {
  host.options.reportWritesBack = true;
  live();
}

// A Curve module that gets pin 6 wrong in one way, for the validator's glide
// checker: it glides a Float from 0 to whatever pin 2 shows, finishing on
// the first tick.
class MisreportingModule final : public GuiModuleBase {
public:
  enum class Fault { None, NoOneAtStart, OneAtRetarget, NoZeroAtFinish, NoZeroAtInitialise };

  MisreportingModule(Fault fault)
      : GuiModuleBase(&host::ReferenceHost::callback, 0), fault(fault) {}

private:
  void initialise(bool /*loaded*/) override {
    setInt(pin::kTicker, 0);
    if (fault != Fault::NoZeroAtInitialise) {
      setInt(pin::kGliding, 0);
    }
    ramping = false;
  }
  void onPinChange(GuiPin event) override {
    if (event.index == pin::kLeft) {
      setInt(pin::kTicker, 1000);
      if ((!ramping && fault != Fault::NoOneAtStart) ||
          (ramping && fault == Fault::OneAtRetarget)) {
        setInt(pin::kGliding, 1);
      }
      ramping = true;
    } else if (event.index == pin::kTicker && ramping) {
      const float target = getFloat(pin::kLeft);
      setFloat(pin::kRight, target);
      setFloat(pin::kLeft, target);
      setInt(pin::kTicker, 0);
      if (fault != Fault::NoZeroAtFinish) {
        setInt(pin::kGliding, 0);
      }
      ramping = false;
    }
  }

  Fault fault;
  bool ramping = false;
};

// The validator's glide checker finds each way of getting pin 6 wrong, and
// nothing in a module that gets it right.
TEST(GlidingPinCheckTest, TheGlideCheckerFindsEachWrongWrite) {
  using Fault = MisreportingModule::Fault;
  struct Case {
    Fault fault;
    const char* found; // empty: no fault
  };
  const Case cases[] = {
      {Fault::None, ""},
      {Fault::NoOneAtStart, "a glide start from rest did not write 1"},
      {Fault::OneAtRetarget, "a glide start while a glide ran wrote pin 6"},
      {Fault::NoZeroAtFinish, "a finish did not write 0"},
      {Fault::NoZeroAtInitialise, "Initialise did not write 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    host::ReferenceHost host{test::moduleClock()};
    host.options.logCalls = false;
    host::GlideChecker checker(host, 0, host::valueKindOfClass("RampFloat"));
    auto* object = new MisreportingModule(c.fault);
    host::Instance& module =
        host.adopt(object->record(),
                   {PinDataType::Int, PinDataType::Int, PinDataType::Float, PinDataType::Float,
                    PinDataType::List, PinDataType::List, PinDataType::Bool});
    host.initialise(module, false);
    host.setFloat(module, pin::kLeft, 5.0f);
    host.setFloat(module, pin::kLeft, 6.0f);
    test::moduleClock().advance(2000);
    host.tick(module);
    std::string faults;
    for (const std::string& fault : checker.faults()) {
      faults += fault + "\n";
    }
    if (*c.found == '\0') {
      EXPECT_EQ(faults, "");
    } else {
      EXPECT_NE(faults.find(c.found), std::string::npos) << faults;
    }
    host.destroy(module);
  }
}

} // namespace
} // namespace zav
