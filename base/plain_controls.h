#pragma once

#include "base/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace bs {

// Controls that hold plain values, for the headless station and the tests. They follow the
// same rules as the window's: a range, a change event only on a real change, and decimal
// boxes that keep a fixed number of decimals.

class PlainNumberEdit final : public NumberEdit {
public:
  explicit PlainNumberEdit(std::int32_t value = 0, std::int32_t minimum = 0,
                           std::int32_t maximum = std::numeric_limits<std::int32_t>::max())
      : value_(std::clamp(value, minimum, maximum)), minimum_(minimum), maximum_(maximum) {}

  std::int32_t value() const override { return value_; }
  void setValue(std::int32_t value) override {
    value = std::clamp(value, minimum_, maximum_);
    if (value == value_) {
      return;
    }
    value_ = value;
    if (changed) {
      changed();
    }
  }
  std::string text() const override { return std::to_string(value_); }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const { return enabled_; }

private:
  std::int32_t value_;
  std::int32_t minimum_;
  std::int32_t maximum_;
  bool enabled_ = true;
};

class PlainDecimalEdit final : public DecimalEdit {
public:
  explicit PlainDecimalEdit(double value = 0.0, double minimum = 0.0, double maximum = 1e9,
                            int decimals = 2)
      : minimum_(minimum), maximum_(maximum), scale_(std::pow(10.0, decimals)) {
    setValue(value);
  }
  double value() const override { return value_; }
  void setValue(double value) override {
    if (std::isnan(value)) {
      return;
    }
    value_ = std::clamp(std::round(value * scale_) / scale_, minimum_, maximum_);
  }

private:
  double value_ = 0.0;
  double minimum_;
  double maximum_;
  double scale_;
};

class PlainSlider final : public Slider {
public:
  PlainSlider(std::int32_t minimum = -60, std::int32_t maximum = 12)
      : minimum_(minimum), maximum_(maximum) {}
  std::int32_t value() const override { return value_; }
  void setValue(std::int32_t value) override {
    value = std::clamp(value, minimum_, maximum_);
    if (value == value_) {
      return;
    }
    value_ = value;
    if (changed) {
      changed();
    }
  }
  bool visible() const override { return visible_; }
  void setVisible(bool visible) override { visible_ = visible; }

private:
  std::int32_t value_ = 0;
  std::int32_t minimum_;
  std::int32_t maximum_;
  bool visible_ = true;
};

class PlainGauge final : public Gauge {
public:
  void setMaxValue(std::int32_t maxValue) override { maxValue_ = maxValue; }
  void setProgress(std::int32_t progress) override { progress_ = progress; }
  std::int32_t maxValue() const { return maxValue_; }
  std::int32_t progress() const { return progress_; }

private:
  std::int32_t maxValue_ = 100;
  std::int32_t progress_ = 0;
};

} // namespace bs
