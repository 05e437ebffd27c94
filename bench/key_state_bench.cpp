// The cost of one snapshot of held keys on X11, next to the two round trips to the X server
// it cannot do without (XQueryKeymap, XIQueryPointer). Run with DISPLAY set.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#ifdef QUENLIX_BENCH_HELD_KEYS
#include "framework/platform.hpp"
#include "push_to_talk/key_names.hpp"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Google Benchmark reports means; the figures we hold ourselves to are the median and the
// 99th percentile of single calls, so each call is timed and the two reported as counters.
class CallTimes {
 public:
  explicit CallTimes(benchmark::State& state) : state_(state) {}
  CallTimes(const CallTimes&) = delete;
  CallTimes& operator=(const CallTimes&) = delete;
  ~CallTimes() {
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    const auto at = [this](double q) {
      return samples_[std::min(samples_.size() - 1, static_cast<std::size_t>(q * static_cast<double>(samples_.size())))];
    };
    state_.counters["p50_us"] = at(0.50);
    state_.counters["p99_us"] = at(0.99);
  }
  template <typename F>
  void time(F&& call) {
    const auto start = Clock::now();
    call();
    samples_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }

 private:
  benchmark::State& state_;
  std::vector<double> samples_;
};

struct RawConnection {
  Display* display = XOpenDisplay(nullptr);
  int master_pointer = -1;

  RawConnection() {
    if (display == nullptr) return;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
    for (int i = 0; i < count && master_pointer < 0; ++i) {
      if (devices[i].use == XIMasterPointer) master_pointer = devices[i].deviceid;
    }
    if (devices != nullptr) XIFreeDeviceInfo(devices);
  }
  ~RawConnection() {
    if (display != nullptr) XCloseDisplay(display);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
};

void BM_RawRoundTrips(benchmark::State& state) {
  RawConnection c;
  if (c.display == nullptr || c.master_pointer < 0) {
    state.SkipWithError("no X display with XInput2");
    return;
  }
  char keys[32];
  CallTimes times(state);
  for (auto _ : state) times.time([&] {
    XQueryKeymap(c.display, keys);
    Window root = 0;
    Window child = 0;
    double rx = 0, ry = 0, wx = 0, wy = 0;
    XIButtonState buttons{};
    XIModifierState mods{};
    XIGroupState group{};
    XIQueryPointer(c.display, c.master_pointer, DefaultRootWindow(c.display), &root, &child, &rx, &ry, &wx,
                   &wy, &buttons, &mods, &group);
    if (buttons.mask != nullptr) XFree(buttons.mask);
    benchmark::DoNotOptimize(keys);
  });
}
BENCHMARK(BM_RawRoundTrips)->UseRealTime();

#ifdef QUENLIX_BENCH_HELD_KEYS
void BM_HeldKeyNames(benchmark::State& state) {
  auto platform = fw::platform::make_default();
  fw::KeyStateReader& reader = platform->key_state();
  CallTimes times(state);
  for (auto _ : state) times.time([&] {
    auto names = quenlix::held_key_names(reader);
    benchmark::DoNotOptimize(names);
  });
}
BENCHMARK(BM_HeldKeyNames)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
