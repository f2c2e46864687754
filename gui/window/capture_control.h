#pragma once

#include "base/device_catalog.h"
#include "gui/window/controls.h"
#include "gui/window/status_line.h"
#include "session/listening_session.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;

namespace bs {

class RecordingControl;
class SessionView;

// Capture: "Start A/D" and "Stop A/D", the input option, the Input menu with the devices the
// catalog finds and the simulated source, and what the status line says of capture.
class CaptureControl final : public QObject {
public:
  CaptureControl(Controls &controls, ListeningSession &session, SessionView &view,
                 RecordingControl &recording, StatusLine &status, const DeviceCatalog &catalog,
                 std::unique_ptr<CaptureDevice> &device);

  void addInputMenu(QMenuBar *menus);
  CaptureDevice &device() { return *device_; }
  // Captures from another device from now on; capture stops first.
  void setDevice(std::unique_ptr<CaptureDevice> device);
  // The input device of that name; false when the catalog finds none so named.
  bool chooseDeviceNamed(const std::string &name);

  void startCapture();
  void stopCapture();
  // What the session reports of capture.
  void captureStarted();
  void captureStopped(const std::string &reason);
  // Shows the frames the device lost, when they have grown.
  void showDroppedFrames();

private:
  void inputModeChosen(int index);
  void fillInputMenu();
  void configureSimulatedSource();
  // The dialog of the simulated source an array hears: where it is from the array's centre,
  // and whether it moves round it.
  void configureSimulatedArraySource(const ArrayGeometry &geometry);
  void showCaptureState();

  Controls &c_;
  ListeningSession &session_;
  SessionView &view_;
  RecordingControl &recording_;
  StatusLine &status_;
  const DeviceCatalog &catalog_;
  // The window's device, which a choice replaces.
  std::unique_ptr<CaptureDevice> &device_;
  QMenu *inputMenu_ = nullptr;
  std::uint64_t shownDrops_ = 0;
  // The array's simulated source as the dialog last set it: azimuth, range and the seconds
  // it takes to go round (0 holds it); none until it is set.
  struct SimulatedCircle {
    double azimuthDeg = 0.0;
    double rangeM = 0.0;
    double periodS = 0.0;
    // The array it was set for: another array starts from its own default.
    std::vector<PlanePoint> places;
  };
  std::optional<SimulatedCircle> simulatedCircle_;
};

} // namespace bs
