#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace bs {

// Whole-number edit. setValue raises changed only when the value really changes, nested in
// the call, as an operator's change would.
class NumberEdit {
public:
  virtual ~NumberEdit() = default;
  virtual std::int32_t value() const = 0;
  virtual void setValue(std::int32_t value) = 0;
  virtual std::string text() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  std::function<void()> changed;
};

// Decimal edit: value() reads back what the box holds after its own rounding and clamping.
class DecimalEdit {
public:
  virtual ~DecimalEdit() = default;
  virtual double value() const = 0;
  virtual void setValue(double value) = 0;
};

// Band slider in whole dB; setValue raises changed only when the value really changes.
class Slider {
public:
  virtual ~Slider() = default;
  virtual std::int32_t value() const = 0;
  virtual void setValue(std::int32_t value) = 0;
  virtual bool visible() const = 0;
  virtual void setVisible(bool visible) = 0;
  std::function<void()> changed;
};

class Gauge {
public:
  virtual ~Gauge() = default;
  virtual void setMaxValue(std::int32_t maxValue) = 0;
  virtual void setProgress(std::int32_t progress) = 0;
};

} // namespace bs

namespace bs {

// Up/down step control; changed carries the value before the step.
class StepControl {
public:
  virtual ~StepControl() = default;
  virtual std::int32_t value() const = 0;
  std::function<void(std::int32_t previous)> changed;
};

} // namespace bs
