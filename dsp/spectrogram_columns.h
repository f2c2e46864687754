#pragma once

#include "dsp/channel_choice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace bs {

class RealFft;

// The spectrogram's analysis: cuts one side of the stereo stream (or the mean of both) into
// columns of fftLength() samples and gives each column's power per bin, bin i at
// i x rate / fftLength() Hz, in dB relative to a full-scale sine seen through the same
// Hann window. A stream fed in pieces of any size gives the same columns as one fed whole.
class SpectrogramColumns {
public:
  static constexpr std::int32_t kMinFftLength = 64;
  static constexpr std::int32_t kMaxFftLength = 1024;
  // What a bin without any power reads; quieter bins read no lower either.
  static constexpr double kFloorDb = -100.0;

  // Called with the levels of bins 0 to fftLength() / 2 of each completed column; the span
  // holds until the next column.
  using ColumnSink = std::function<void(std::span<const double> binDb)>;

  explicit SpectrogramColumns(std::int32_t fftLength = 512);
  ~SpectrogramColumns();
  SpectrogramColumns(const SpectrogramColumns &) = delete;
  SpectrogramColumns &operator=(const SpectrogramColumns &) = delete;

  // The power of two from kMinFftLength to kMaxFftLength nearest to `length`.
  static std::int32_t allowedFftLength(std::int32_t length);

  std::int32_t fftLength() const { return fftLength_; }
  // Takes the allowed length nearest to the one asked for; a new length drops the samples
  // of the column under way.
  void setFftLength(std::int32_t length);
  PairSide side() const { return side_; }
  void setSide(PairSide side) { side_ = side; }

  // Takes the whole left/right pairs of `interleaved` and hands every column they complete
  // to `onColumn`; returns how many they completed.
  std::size_t feed(std::span<const std::int16_t> interleaved, const ColumnSink &onColumn);

private:
  RealFft &transform();
  void makeWindow();
  void analyseColumn();

  std::int32_t fftLength_;
  PairSide side_ = PairSide::Left;
  // One transform per allowed length, made on first use and kept.
  std::array<std::unique_ptr<RealFft>, 5> transforms_;
  std::vector<double> window_;
  std::vector<double> pending_;
  std::size_t pendingCount_ = 0;
  std::vector<double> binDb_;
};

} // namespace bs
