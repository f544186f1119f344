// Drives one built module library end to end as a hostile host would, and
// stops at the first thing a host can see go wrong. Built once per
// deliverable: ZAV_FUZZ_MODULE names the .sem file of this build.
//
// Each input is a script of host actions: create and destroy instances, send
// any operation with any arguments to either dispatcher (pointers stay valid:
// c is a buffer of the harness or null), call the process and event functions,
// write small values and any bit pattern to the pins, narrow texts up to
// 64 KiB, wide list texts of up to 5,000 characters with lone surrogates, with or
// without a terminator, or with the rest of the buffer filled, move the
// module's clock forward, backward and across the 32-bit wrap, switch reports
// of writes back on and off, close a module from inside its own host call,
// tick, send null events, and ask the library for the properties and objects of
// any module index and kind, known kinds made without a callback. The host
// answers any plug count. From the input's choice on, the host turns hostile
// (host/hostile_host.h): every answer it gives a module call comes from the
// input too, and it acts from inside module calls.
//
// What stops the run: a sanitizer finding, or anything the reference host or
// the glide checker reports: a pin the module does not have, a list text not
// terminated within its capacity, a glide that a late tick did not finish with
// the target on both sides and 0 on the Ticker, a call on a record after its
// object's close, a process call that does not answer what the host's idle call
// answered, an export that answers for a module index or object kind the
// library does not have, and any value written during a glide that the glide
// model (the oracle, fuzz/glide_oracle.h) disagrees with.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "fuzz/glide_oracle.h"
#include "host/glide_checker.h"
#include "host/hostile_host.h"
#include "host/module_library.h"
#include "host/reference_host.h"
#include "host/value_kinds.h"

namespace {

using zav::host::Instance;

zav::host::VirtualClock& moduleClock() {
  static zav::host::VirtualClock clock;
  return clock;
}

} // namespace

// The loaded module reads its process clock with clock_gettime(CLOCK_MONOTONIC);
// this program's exported definition comes first, so the harness moves the
// module's time. Every other clock passes through to the kernel.
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock,
                                                                    struct timespec* time) {
  if (clock != CLOCK_MONOTONIC) {
    return static_cast<int>(syscall(SYS_clock_gettime, clock, time));
  }
  const std::int64_t ms = moduleClock().nowMs();
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  time->tv_sec = static_cast<time_t>(seconds);
  time->tv_nsec = static_cast<long>((ms - seconds * 1000) * 1000000);
  return 0;
}

namespace {

// A real host has a handful of modules open in one patch, and a handful of plugs
// each; a hostile one counts any number.
constexpr std::size_t kMaxInstances = 4;
constexpr std::int32_t kMaxPlugCount = 8;
constexpr std::size_t kMaxTextBytes = 64 * 1024;
constexpr std::size_t kMaxListChars = 5000;
constexpr int kMaxActions = 256;

// The module's kind, which names the model the oracle judges its glides by:
// a deliverable's from its module name, a fixture's from the kind class its
// build names (ZAV_FUZZ_KIND, empty for one built on no kind). Null: no glide
// is judged.
const zav::host::ValueKind*& moduleKind() {
  static const zav::host::ValueKind* kind = nullptr;
  return kind;
}

// Whether the module's pin 5 lists Exponential, from its manifest row.
bool& exponentialListed() {
  static bool listed = false;
  return listed;
}

// The last pin the harness writes: 5 for a module that declares a sixth pin
// (a Curve module's "Curve"), else the Passing Mode, as for every module
// before the Curve modules, so that the older corpora keep their meaning.
std::int32_t lastPin(const zav::host::Instance& instance) {
  return instance.pins.size() > 5 ? 5 : 4;
}

std::unique_ptr<zav::host::ModuleLibrary>& library() {
  static std::unique_ptr<zav::host::ModuleLibrary> loaded;
  return loaded;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "\n*** %s: %s\n", ZAV_FUZZ_MODULE, what.c_str());
  std::abort();
}

// Big enough for any record of the interface, aligned for any of them.
struct alignas(16) ScratchBuffer {
  std::array<unsigned char, 256> bytes;
};

class Session {
public:
  explicit Session(FuzzedDataProvider& input) : in(input) {
    host.options.logCalls = false;
    host.options.callsAfterCloseAreFaults = true;
    host.options.plugCount = in.ConsumeBool()
                                 ? in.ConsumeIntegralInRange<std::int32_t>(-2, kMaxPlugCount)
                                 : in.ConsumeIntegral<std::int32_t>();
    host.options.reportWritesBack = in.ConsumeBool();
    host.options.unterminatedListText = in.ConsumeBool();
    moduleClock().set(in.ConsumeIntegral<std::int32_t>());
  }

  ~Session() {
    while (!instances.empty()) {
      destroy(instances.size() - 1);
    }
  }

  void run() {
    for (int action = 0; action < kMaxActions && in.remaining_bytes() > 0; ++action) {
      step();
      if (hostile) {
        followHostileHost();
      }
      forgetClosed();
      check();
    }
  }

private:
  enum Action : std::uint8_t {
    Create,
    Destroy,
    GuiOperation,
    AudioOperation,
    ProcessAndEvent,
    Initialise,
    SetPinBits,
    SetMorphTime,
    SetText,
    SetListText,
    Tick,
    TickAfterMorphTime,
    MoveClock,
    ToggleReports,
    ListOperation,
    CloseInsideACall,
    TurnHostile,
    HostileStep,
    AskTheLibrary,
    kActionCount,
  };

  void step() {
    const auto action = static_cast<Action>(in.ConsumeIntegralInRange<int>(0, kActionCount - 1));
    if (action == TurnHostile || action == HostileStep) {
      hostileAction(action);
      return;
    }
    if (action == AskTheLibrary) {
      askTheLibrary();
      return;
    }
    if (action == Create || instances.empty()) {
      create();
      return;
    }
    const std::size_t which = in.ConsumeIntegralInRange<std::size_t>(0, instances.size() - 1);
    Instance& instance = *instances[which];
    switch (action) {
    case Destroy:
      destroy(which);
      break;
    case GuiOperation:
      sendGui(which);
      break;
    case AudioOperation:
      sendAudio(which);
      break;
    case ProcessAndEvent:
      processAndEvent(instance);
      break;
    case Initialise:
      host.initialise(instance, in.ConsumeBool());
      break;
    case SetPinBits: {
      // Half the writes small: every passing mode (pin 4 takes 0 to 4), every
      // curve of a Curve module (pin 5, 0 to 3), Bool's 0 and 1 and the list
      // value -1 come often, not only by chance among all 2^32 bit patterns.
      const std::int32_t pinIndex = in.ConsumeIntegralInRange<std::int32_t>(0, lastPin(instance));
      host.setInt(instance, pinIndex, smallOrAny(-2, 5));
      break;
    }
    case SetMorphTime:
      host.setInt(instance, 1, in.ConsumeIntegralInRange<std::int32_t>(-3, 50));
      break;
    case SetText:
      host.setText(instance, in.ConsumeIntegralInRange<std::int32_t>(2, 3), text());
      break;
    case SetListText:
      host.setListText(instance, in.ConsumeIntegralInRange<std::int32_t>(2, 4), listText());
      host.options.unterminatedListText = in.ConsumeBool();
      // Not 0: the host fills the rest of every list buffer with it, unterminated.
      host.options.listTextFiller =
          in.ConsumeBool() ? static_cast<char16_t>(in.ConsumeIntegral<std::uint16_t>()) : u'\0';
      break;
    case Tick:
      host.tick(instance);
      break;
    case TickAfterMorphTime:
      moduleClock().advance(std::max<std::int64_t>(instance.pins[1].asInt(), 0) + 1);
      host.tick(instance);
      break;
    case MoveClock:
      moveClock();
      break;
    case ToggleReports:
      host.options.reportWritesBack = !host.options.reportWritesBack;
      break;
    case CloseInsideACall: // the next host call of any module closes that module
      host.options.closeInsideNextCall = true;
      host.setInt(instance, in.ConsumeIntegralInRange<std::int32_t>(0, lastPin(instance)),
                  in.ConsumeIntegral<std::int32_t>());
      break;
    case ListOperation:
      host.sendGui(instance, in.ConsumeBool() ? zav::gui_op::kRefreshList : zav::gui_op::kClearList,
                   in.ConsumeIntegralInRange<std::int32_t>(-1, 5));
      break;
    default:
      break;
    }
  }

  // From TurnHostile on, every answer of the host comes from the input, and
  // HostileStep lets the hostile host act on its own.
  void hostileAction(Action action) {
    if (!hostile) {
      hostile = std::make_unique<zav::host::HostileHost>(
          host, *library(), [this](std::uint64_t low, std::uint64_t high) {
            return in.ConsumeIntegralInRange<std::uint64_t>(low, high);
          });
      hostile->maxInstances = kMaxInstances;
    }
    if (action == HostileStep) {
      hostile->step();
    }
  }

  // The two exports, asked as a host asks them before it makes anything: the
  // properties of any module index, into a record or none, and objects of any
  // index and kind. The library has one module, index 0, of two object kinds.
  void askTheLibrary() {
    const std::int32_t index = smallOrAny(-1, 2);
    if (in.ConsumeBool()) {
      zav::ModuleProperties props;
      std::memset(&props, 0x5A, sizeof props);
      const zav::ModuleProperties untouched = props;
      const bool intoARecord = in.ConsumeBool();
      const std::int32_t answer =
          library()->getModuleProperties(index, intoARecord ? &props : nullptr);
      const bool describes = intoARecord && index == 0;
      if (answer != (describes ? 1 : 0)) {
        fail("getModuleProperties(" + std::to_string(index) + ") answered " +
             std::to_string(answer));
      }
      if (!describes && (props.name != untouched.name || props.about != untouched.about)) {
        fail("getModuleProperties(" + std::to_string(index) + ") wrote the texts");
      }
      return;
    }
    const std::int32_t kind = smallOrAny(-1, 3);
    const bool known = index == 0 && (kind == static_cast<std::int32_t>(zav::ObjectSide::Audio) ||
                                      kind == static_cast<std::int32_t>(zav::ObjectSide::Gui));
    if (known) {
      // Create makes these with a callback and a partner; here without either.
      driveWithoutCallback(kind);
      return;
    }
    if (library()->makeModule(index, kind, &zav::host::ReferenceHost::callback, 0) != nullptr) {
      fail("makeModule(" + std::to_string(index) + ", " + std::to_string(kind) +
           ") made an object");
    }
  }

  // An object made without a callback (a host's mistake) has no one to ask:
  // it must answer whatever it is sent, and its process nothing but 0.
  void driveWithoutCallback(std::int32_t kind) {
    void* made = library()->makeModule(0, kind, nullptr, 0);
    if (made == nullptr) {
      fail("makeModule made no object without a callback");
    }
    if (kind == static_cast<std::int32_t>(zav::ObjectSide::Gui)) {
      auto* gui = static_cast<zav::GuiHostRecord*>(made);
      for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i) {
        const std::int32_t operation = operationCode();
        if (operation != zav::gui_op::kClose) {
          gui->dispatcher(gui, operation, smallOrAny(-1, 5), in.ConsumeIntegral<std::int32_t>(),
                          pointerArgument(), floatArgument());
        }
      }
      gui->dispatcher(gui, zav::gui_op::kClose, 0, 0, nullptr, 0.0f);
      return;
    }
    auto* audio = static_cast<zav::AudioHostRecord*>(made);
    audio->dispatcher(audio, zav::audio_op::kOpen, 0, 0, nullptr, 0.0f);
    sendEvent(*audio);
    const std::int32_t answered = audio->process(audio->object, in.ConsumeIntegral<std::int32_t>(),
                                                 in.ConsumeIntegral<std::int32_t>());
    audio->dispatcher(audio, zav::audio_op::kClose, 0, 0, nullptr, 0.0f);
    if (answered != 0) {
      fail("an audio object without a callback answered process with " + std::to_string(answered));
    }
  }

  // Mostly a value from low to high, sometimes any.
  std::int32_t smallOrAny(std::int32_t low, std::int32_t high) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(low, high)
                            : in.ConsumeIntegral<std::int32_t>();
  }

  // The instances the harness drives itself: those of the host's with both
  // objects that are not closed. The hostile host makes and destroys others.
  void followHostileHost() {
    instances.clear();
    for (const auto& held : host.instances()) {
      if (held->gui != nullptr && held->audio != nullptr && !held->closed) {
        instances.push_back(held.get());
      }
    }
  }

  void create() {
    if (instances.size() >= kMaxInstances) {
      return;
    }
    Instance* made = host.create(*library());
    if (made == nullptr) {
      fail("makeModule made no object");
    }
    instances.push_back(made);
  }

  // Instances the host closed from inside one of their host calls.
  void forgetClosed() {
    for (std::size_t i = instances.size(); i-- > 0;) {
      if (instances[i]->closed) {
        checker.forget(*instances[i]);
        oracle.forget(*instances[i]);
        instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    host.reapClosed();
  }

  void destroy(std::size_t which) {
    Instance* instance = instances[which];
    checker.forget(*instance);
    oracle.forget(*instance);
    instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(which));
    host.destroy(*instance);
  }

  // Mostly the codes the dispatchers know and their neighbours, sometimes any.
  std::int32_t operationCode() { return smallOrAny(-2, 24); }

  void* pointerArgument() {
    if (in.ConsumeBool()) {
      return nullptr;
    }
    const std::vector<unsigned char> bytes = in.ConsumeBytes<unsigned char>(scratch.bytes.size());
    scratch.bytes.fill(0);
    std::copy(bytes.begin(), bytes.end(), scratch.bytes.begin());
    return scratch.bytes.data();
  }

  float floatArgument() {
    const auto bits = in.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  void sendGui(std::size_t which) {
    const std::int32_t operation = operationCode();
    if (operation == zav::gui_op::kClose) {
      destroy(which); // the host closes both objects of an instance together
      return;
    }
    const auto a = in.ConsumeIntegral<std::int32_t>();
    const auto b = in.ConsumeIntegral<std::int32_t>();
    void* c = pointerArgument();
    host.sendGui(*instances[which], operation, a, b, c, floatArgument());
  }

  void sendAudio(std::size_t which) {
    const std::int32_t operation = operationCode();
    if (operation == zav::audio_op::kClose) {
      destroy(which);
      return;
    }
    const auto a = in.ConsumeIntegral<std::int32_t>();
    const auto b = in.ConsumeIntegral<std::int32_t>();
    void* c = pointerArgument();
    host.sendAudio(*instances[which], operation, a, b, c, floatArgument());
  }

  void processAndEvent(Instance& instance) {
    zav::AudioHostRecord& record = *instance.audio;
    if (in.ConsumeBool()) {
      record.process(record.object, in.ConsumeIntegral<std::int32_t>(),
                     in.ConsumeIntegral<std::int32_t>());
      return;
    }
    sendEvent(record);
  }

  // An event of any type to any plug, now and then none at all (a null event).
  void sendEvent(zav::AudioHostRecord& record) {
    if (in.ConsumeIntegralInRange(0, 15) == 0) {
      record.event(record.object, nullptr);
      return;
    }
    zav::HostEvent event{};
    event.stamp = in.ConsumeIntegral<std::int32_t>();
    event.type = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(-1, 22)
                                  : in.ConsumeIntegral<std::int32_t>();
    event.value = in.ConsumeIntegral<std::int32_t>();
    event.extra = in.ConsumeIntegral<std::int32_t>();
    // Mostly around the plugs a host counts, sometimes anywhere.
    event.target = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::intptr_t>(-2, 16)
                                    : in.ConsumeIntegral<std::intptr_t>();
    record.event(record.object, &event);
  }

  // Sometimes the text repeated up to a length of at most `limit`: long texts
  // from short inputs. The limit is halved a chosen number of times first, so
  // that lengths of every magnitude come up alike and the longest (whose every
  // character the modules' traced comparisons go through) not in every other
  // run.
  template <class Text> Text maybeRepeated(const Text& pattern, std::size_t limit) {
    if (pattern.empty() || !in.ConsumeBool()) {
      return pattern;
    }
    const std::size_t size =
        in.ConsumeIntegralInRange<std::size_t>(0, limit >> in.ConsumeIntegralInRange(0, 12));
    Text repeated;
    while (repeated.size() < size) {
      repeated += pattern;
    }
    repeated.resize(size);
    return repeated;
  }

  // Up to 64 KiB: taken from the input, or a short pattern repeated.
  std::string text() {
    const std::string made = maybeRepeated(in.ConsumeRandomLengthString(256), kMaxTextBytes);
    return made.substr(0, made.find('\0'));
  }

  // Any 16-bit units, lone surrogates and zeros included, or units of the
  // list syntax and its awkward neighbours (item values in any base and
  // either case, white space before them, empty items, surrogate pairs,
  // characters a narrow code page lacks); up to 5,000.
  std::u16string listText() {
    static constexpr std::array<char16_t, 31> kListUnits{
        u',',      u'=',      u'0',      u'1',   u'7',   u'9',   u'x',   u'X',   u'f',  u'A', u'B',
        u'F',      u'-',      u'+',      u' ',   u'\t',  u'\n',  u'\v',  u'\f',  u'\r', u'a', u'Z',
        u'\u00e9', u'\u3042', u'\uff71', 0xD83D, 0xDE00, 0xD800, 0xDFFF, 0xFFFF, 0};
    const bool syntax = in.ConsumeBool();
    std::u16string made;
    const std::size_t units = in.ConsumeIntegralInRange<std::size_t>(0, 64);
    for (std::size_t i = 0; i < units && in.remaining_bytes() > 0; ++i) {
      made.push_back(
          syntax ? kListUnits[in.ConsumeIntegralInRange<std::size_t>(0, kListUnits.size() - 1)]
                 : static_cast<char16_t>(in.ConsumeIntegral<std::uint16_t>()));
    }
    return maybeRepeated(made, kMaxListChars);
  }

  void moveClock() {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: // forward, by what a glide takes
      moduleClock().advance(in.ConsumeIntegralInRange<std::int64_t>(0, 3000));
      break;
    case 1: // backward
      moduleClock().advance(-in.ConsumeIntegralInRange<std::int64_t>(1, 3000));
      break;
    case 2: // next to the 32-bit wrap of the module's clock, on either side of it
      moduleClock().set((std::int64_t{1} << 32) * in.ConsumeIntegralInRange<std::int64_t>(-1, 1) +
                        in.ConsumeIntegralInRange<std::int64_t>(-50, 50));
      break;
    default: // anywhere
      moduleClock().advance(in.ConsumeIntegral<std::int32_t>());
      break;
    }
  }

  void check() {
    if (!host.protocolFaults().empty()) {
      fail(host.protocolFaults().front());
    }
    if (!checker.faults().empty()) {
      fail(checker.faults().front());
    }
    if (!oracle.faults().empty()) {
      fail(oracle.faults().front());
    }
  }

  FuzzedDataProvider& in;
  zav::host::ReferenceHost host{moduleClock()};
  zav::host::GlideChecker checker{host, 0, moduleKind()};
  // Judges every value written during a glide. Made after the checker: it
  // chains onto the host's observers that the checker set.
  zav::fuzz::GlideOracle oracle{host, moduleKind(), exponentialListed()};
  std::vector<Instance*> instances;
  // Once the host turned hostile: the glide checker sees no more (its
  // predictions assume plain answers).
  std::unique_ptr<zav::host::HostileHost> hostile;
  ScratchBuffer scratch{};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  std::string error;
  library() = zav::host::ModuleLibrary::open(ZAV_FUZZ_MODULE, error);
  if (library() == nullptr) {
    fail(error);
  }
#ifdef ZAV_FUZZ_KIND
  moduleKind() = zav::host::valueKindOfClass(ZAV_FUZZ_KIND);
#else
  zav::ModuleProperties props{};
  if (library()->getModuleProperties(0, &props) == 1 && props.name != nullptr) {
    moduleKind() = zav::host::valueKindOfModule(props.name);
    exponentialListed() = zav::host::curveCountOf(props.name) > zav::host::kExponentialCurve;
  }
#endif
  if (moduleKind() == nullptr) {
    std::fprintf(stderr, "%s: the module's kind is unknown: its glides are not judged\n",
                 ZAV_FUZZ_MODULE);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Session session(input);
  session.run();
  return 0;
}
