#pragma once

#include "gui/window/status_line.h"
#include "session/listening_session.h"
#include "session/settings_file.h"

#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace bs {

class CaptureControl;

// Settings files: File > Open settings... and Save settings as..., and --settings FILE. A file
// is read into the session's settings and written from them, never from the controls. File >
// Open array... takes only a file's [array], and Close array goes back to the pair.
class SettingsFiles final : public QObject {
public:
  SettingsFiles(QWidget *window, ListeningSession &session, CaptureControl &capture,
                StatusLine &status);

  void addMenuEntries(QMenu *file);
  // Picks the file for Open settings (saving false) and Save settings as (saving true); the
  // window shows its file dialog unless a test chooses instead.
  void setFileChooser(std::function<QString(bool saving)> chooser) {
    chooseFile_ = std::move(chooser);
  }

  void open(const QString &path);
  bool save(const QString &path);
  // Listens with the [array] of the settings file at `path`, and with none of its other
  // settings; or without an array again.
  void openArray(const QString &path);
  void closeArray();
  // Applies what was read, as far as it goes; what cannot be applied is named in one message
  // box beside the window.
  void apply(const SettingsRead &read, const QString &fileName);

private:
  QString chooseFile(bool saving);
  void refuse(const QString &title, const QString &reason);

  QWidget *window_;
  ListeningSession &session_;
  CaptureControl &capture_;
  StatusLine &status_;
  std::function<QString(bool saving)> chooseFile_;
  // Where the last settings file was opened or saved, for the next dialog.
  QString folder_;
};

} // namespace bs
