#include "dsp/real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace bs {

namespace {

fftw_complex *asFftw(std::complex<double> *values) {
  return reinterpret_cast<fftw_complex *>(values);
}

// FFTW's planner keeps global state: only its execute calls may run on several threads at
// once, so plans are made and destroyed one at a time.
std::mutex &plannerLock() {
  static std::mutex lock;
  return lock;
}

// The plans of one transform (a length, a layout and a way of planning), made once and
// shared by every transform alike while any of them lives: FFTW executes a plan on any arrays
// laid out as those it was made with (fftw_alloc aligns them all alike), on any thread at
// once. So a second transform costs no planning, and gives what the first gives, bit for bit.
struct PlanKey {
  std::size_t length;
  unsigned flags;
  bool inPlace;
  auto operator<=>(const PlanKey &) const = default;
};
struct SharedPlans {
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
  std::size_t users = 0;
};
// Guarded by the planner's lock. Never destroyed, so that no transform outlives it.
std::map<PlanKey, SharedPlans> &sharedPlans() {
  static auto *plans = new std::map<PlanKey, SharedPlans>;
  return *plans;
}

// Whether a plan has been made by measuring since the program started, and whether one was
// searched for, not taken from the plans FFTW holds.
std::atomic<bool> measuredPlanMade{false};
std::atomic<bool> planSearched{false};

// A plan from those FFTW holds when it holds it (the same plan as a search would make), else
// searched for. Called with the planner's lock held.
template <typename Plan> fftw_plan heldOrSearched(unsigned flags, Plan plan) {
  if (flags == FFTW_ESTIMATE) {
    if (fftw_plan held = plan(flags | FFTW_WISDOM_ONLY)) {
      return held;
    }
  }
  planSearched = true;
  return plan(flags);
}

// FNV-1a: a short, stable name for a longer text.
std::uint64_t textHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

// The processor's identity and instruction sets as FFTW sees them: the feature words of
// CPUID leaves 1 and 7 and the registers the system saves (XCR0), which tell FFTW whether
// AVX and AVX-512 may be used.
std::string processorFeatures() {
  std::string words;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  const auto add = [&](unsigned value) { words += std::to_string(value) + ' '; };
  if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
    add(a);
    add(c);
    add(d);
    if ((c & bit_OSXSAVE) != 0) {
      unsigned low = 0, high = 0;
      __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
      add(low);
    }
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
    add(b);
    add(c);
    add(d);
  }
#endif
  return words;
}

} // namespace

std::string newEstimatedFftPlans() {
  const std::lock_guard planner(plannerLock());
  if (!planSearched.exchange(false) || measuredPlanMade.load()) {
    return {};
  }
  char *text = fftw_export_wisdom_to_string();
  std::string plans = text != nullptr ? text : "";
  std::free(text);
  return plans;
}

void forgetFftPlans() {
  const std::lock_guard planner(plannerLock());
  fftw_forget_wisdom();
  measuredPlanMade = false;
  planSearched = false;
}

bool takeFftPlans(std::string_view plans) {
  const std::string text(plans);
  const std::lock_guard planner(plannerLock());
  return fftw_import_wisdom_from_string(text.c_str()) != 0;
}

std::string fftPlansKey() {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(
                    textHash(std::string(fftw_version) + ' ' + processorFeatures())));
  return hex;
}

RealFft::RealFft(std::size_t length, FftPlanning planning, FftLayout layout)
    : length_(length),
      spectrum_(reinterpret_cast<std::complex<double> *>(fftw_alloc_complex(length / 2 + 1))),
      signal_(layout == FftLayout::InPlace ? reinterpret_cast<double *>(spectrum_)
                                           : fftw_alloc_real(length)) {
  if (signal_ == nullptr || spectrum_ == nullptr) {
    freeArrays();
    throw std::bad_alloc();
  }
  const int n = static_cast<int>(length);
  // MEASURE overwrites the arrays while planning; they hold nothing yet.
  const unsigned flags = planning == FftPlanning::Measure ? FFTW_MEASURE : FFTW_ESTIMATE;
  const std::lock_guard planner(plannerLock());
  SharedPlans &plans = sharedPlans()[PlanKey{length, flags, layout == FftLayout::InPlace}];
  if (plans.users == 0) {
    if (planning == FftPlanning::Measure) {
      measuredPlanMade = true;
    }
    plans.forward = heldOrSearched(flags, [&](unsigned how) {
      return fftw_plan_dft_r2c_1d(n, signal_, asFftw(spectrum_), how);
    });
    plans.inverse = heldOrSearched(flags, [&](unsigned how) {
      return fftw_plan_dft_c2r_1d(n, asFftw(spectrum_), signal_, how);
    });
  }
  ++plans.users;
  forwardPlan_ = plans.forward;
  inversePlan_ = plans.inverse;
  planFlags_ = flags;
  for (std::size_t i = 0; i < length_; ++i) {
    signal_[i] = 0.0;
  }
}

RealFft::~RealFft() {
  const std::lock_guard planner(plannerLock());
  const auto shared = sharedPlans().find(
      PlanKey{length_, planFlags_, signal_ == reinterpret_cast<double *>(spectrum_)});
  if (--shared->second.users == 0) {
    fftw_destroy_plan(shared->second.forward);
    fftw_destroy_plan(shared->second.inverse);
    sharedPlans().erase(shared);
  }
  freeArrays();
}

void RealFft::freeArrays() {
  if (signal_ != reinterpret_cast<double *>(spectrum_)) {
    fftw_free(signal_);
  }
  fftw_free(spectrum_);
}

void RealFft::forward() {
  fftw_execute_dft_r2c(static_cast<fftw_plan>(forwardPlan_), signal_, asFftw(spectrum_));
}

void RealFft::inverse() {
  fftw_execute_dft_c2r(static_cast<fftw_plan>(inversePlan_), asFftw(spectrum_), signal_);
}

void transformAboutMean(RealFft &fft, std::size_t loaded, double mean) {
  const auto signal = fft.signal();
  std::fill(signal.begin() + static_cast<std::ptrdiff_t>(loaded), signal.end(), mean);
  fft.forward();
  fft.spectrum()[0] = 0.0;
}

void transformAboutMean(RealFft &fft, std::span<const std::int16_t> sound, double mean) {
  std::copy(sound.begin(), sound.end(), fft.signal().begin());
  transformAboutMean(fft, sound.size(), mean);
}

} // namespace bs
