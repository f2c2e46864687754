#pragma once

#include "base/device_catalog.h"
#include "base/sound_output.h"
#include "base/wave_files.h"
#include "gui/window/controls.h"
#include "session/listening_session.h"
#include "session/settings_file.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;

namespace bs {

class ArrayWindow;
class BearingHistoryWindow;
class CaptureControl;
class PlaybackControl;
class RecordingControl;
class SessionView;
class SettingsControls;
class SettingsFiles;
class StatusLine;
class WindowEvents;
class WindowZoom;

// What the program's start hands the window: the sound board (or what stands in for it),
// where other capture devices come from, and the parts that write, play and sound files.
struct WindowParts {
  std::unique_ptr<CaptureDevice> device;
  std::unique_ptr<DeviceCatalog> catalog;
  std::unique_ptr<WaveWriter> writer;
  std::unique_ptr<WavePlayer> player;
  // The speakers; none where there are none.
  std::unique_ptr<SoundOutput> output;
};

// The program's one window: the controls at their places, the menus and the companion
// windows, around one listening session. Each concern has a class of its own (capture,
// recording, playback, the settings' controls and files, zoom, the displays); the window
// puts them together and gives the session its time.
class MainForm : public QMainWindow {
  Q_OBJECT

public:
  explicit MainForm(WindowParts parts, QWidget *parent = nullptr);
  ~MainForm() override;

  // Replaces the capture device; capture stops first, as an Input option does.
  void setCaptureDevice(std::unique_ptr<CaptureDevice> device);
  CaptureDevice &captureDevice() { return *device_; }
  const ListeningSession &session() const { return *session_; }
  Controls &controls() { return ui_; }

  // Settings files: the settings as a file keeps them, and opening, saving and applying one.
  OperatorSettings operatorSettings() const;
  void applySettings(const SettingsRead &read, const QString &fileName);
  void openSettings(const QString &path);
  bool saveSettings(const QString &path);
  void setSettingsFileChooser(std::function<QString(bool saving)> chooser);

  // Picks the file for "Play FIle" (see PlaybackControl).
  void setFileChooser(std::function<QString()> chooser);
  bool playing() const { return session_->playing(); }
  QString statusText() const;
  // The scale of the form, 1 for its own size; whether it follows the window (View > Zoom).
  double zoomFactor() const;
  bool zoomFitsWindow() const;
  QScrollArea *formArea() const { return scroll_; }

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildMenus();
  // The capture and recording shortcuts press their buttons, whatever has the focus.
  void addButtonShortcuts();
  // The session's time: captured buffers within a budget, then the periodic work.
  void tick();
  void shutDown();

  QWidget *client_ = nullptr;
  Controls ui_;
  QScrollArea *scroll_ = nullptr;
  WindowParts parts_;
  std::unique_ptr<CaptureDevice> &device_;
  StatusLine *status_ = nullptr;
  std::unique_ptr<WindowEvents> events_;
  std::unique_ptr<ListeningSession> session_;
  std::unique_ptr<SessionView> view_;
  SettingsControls *settings_ = nullptr;
  RecordingControl *recording_ = nullptr;
  CaptureControl *capture_ = nullptr;
  PlaybackControl *playback_ = nullptr;
  SettingsFiles *settingsFiles_ = nullptr;
  WindowZoom *zoom_ = nullptr;
  BearingHistoryWindow *history_ = nullptr;
  ArrayWindow *array_ = nullptr;
  QTimer clock_;
  QElapsedTimer sinceTick_;
  std::vector<QKeySequence> captureKeys_;
};

} // namespace bs
