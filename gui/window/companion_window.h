#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <span>
#include <string_view>

class QComboBox;
class QImage;
class QLabel;

namespace bs {

// What the main window's companions share: the last minutes they show, chosen from a few,
// up to a steady clock (a test sets its own); a refresh that follows that clock while the
// window is in sight; and saving to a file the operator picks, with a note of what the last
// save did. Closing one only hides it.
class CompanionWindow : public QWidget {
  Q_OBJECT

public:
  // The stretch shown, in minutes: one of the choices the window was made with.
  int spanMinutes() const;
  void setSpanMinutes(int minutes);
  void setClock(std::function<double()> clock);
  // Picks the file to save to (empty: cancelled); the window shows a save dialog unless a
  // test chooses instead. Given the dialog's title, a suggested name and the filter.
  using SaveChooser = std::function<QString(const QString &, const QString &, const QString &)>;
  void setSaveChooser(SaveChooser chooser) { chooseFile_ = std::move(chooser); }
  // Where the dialogs start.
  void setSaveFolder(const QString &folder) { saveFolder_ = folder; }
  // What the last save did, or why it failed.
  QString saveNote() const;

  // Shows the window, brings it up and refreshes it.
  void present();

protected:
  struct Choices {
    std::span<const int> spanMinutes;
    QString spanToolTip;
    // Begins the object names of the span box and the save note.
    QString objectPrefix;
    // Begins the names suggested for saving.
    QString savedName;
  };
  CompanionWindow(const Choices &choices, QWidget *parent);

  // The displays follow the clock.
  virtual void refresh() = 0;
  double nowS() const { return clock_(); }
  void setRefreshInterval(int ms) { refreshTimer_.setInterval(ms); }
  QComboBox *spanBox() const { return spanChoice_; }
  // "&Span:", the box's buddy.
  QLabel *spanLabel() const { return spanLabel_; }
  QLabel *saveNoteLabel() const { return saveNote_; }
  // The local date and time to the second, as the windows' titles give it.
  static QString clockTimeText();

  // The file picked to save as, suggested as the saved name, the date and time (yyMMdd-hhmmss)
  // and `suffix` in the last folder saved to; empty when the operator cancels.
  QString pickSaveFile(const QString &title, const QString &suffix, const QString &filter);
  // Writes `bytes` as `path`, or notes why not.
  bool saveFile(const QString &path, std::string_view bytes);
  // `picture` as PNG into `path`, noting what came of it.
  void savePng(const QString &path, const QImage &picture);
  void noteSave(const QString &note);

  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  QString savedName_;
  std::function<double()> clock_;
  QComboBox *spanChoice_ = nullptr;
  QLabel *spanLabel_ = nullptr;
  QLabel *saveNote_ = nullptr;
  QTimer refreshTimer_;
  SaveChooser chooseFile_;
  QString saveFolder_;
};

} // namespace bs
