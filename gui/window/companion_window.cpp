/*
 * Gives each companion window a span box, a save note, a clock and a timer, and leaves what is
 * drawn to the derived window's refresh(). A change of span or clock refreshes at once, and the
 * timer repeats that only between the show and hide events. Saving runs from pickSaveFile, through
 * savePng for pictures, to saveFile, and the note tells how it ended. The derived window must set
 * the refresh interval, since a QTimer left at its default of 0 fires on every pass of the event
 * loop.
 */
#include "gui/window/companion_window.h"

#include "base/file_output.h"

#include <QBuffer>
#include <QByteArray>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

#include <memory>

namespace bs {

CompanionWindow::CompanionWindow(const Choices &choices, QWidget *parent)
    : QWidget(parent, Qt::Window), savedName_(choices.savedName) {
  auto steady = std::make_shared<QElapsedTimer>();
  steady->start();
  clock_ = [steady] { return static_cast<double>(steady->nsecsElapsed()) / 1e9; };
  saveFolder_ = QDir::homePath();

  spanChoice_ = new QComboBox(this);
  spanChoice_->setObjectName(choices.objectPrefix + QStringLiteral("Span"));
  for (const int minutes : choices.spanMinutes) {
    spanChoice_->addItem(tr("%1 min").arg(minutes), minutes);
  }
  spanChoice_->setToolTip(choices.spanToolTip);
  spanLabel_ = new QLabel(tr("&Span:"), this);
  spanLabel_->setBuddy(spanChoice_);
  saveNote_ = new QLabel(this);
  saveNote_->setObjectName(choices.objectPrefix + QStringLiteral("SaveNote"));
  // Names of files are shown as they are, never read as markup.
  saveNote_->setTextFormat(Qt::PlainText);
  saveNote_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // Connected only after the box is filled: the first addItem moves the index from -1 to 0, and
  // refresh() is still pure virtual while this constructor runs.
  connect(spanChoice_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
}

int CompanionWindow::spanMinutes() const { return spanChoice_->currentData().toInt(); }

void CompanionWindow::setSpanMinutes(int minutes) {
  // A span that is not among the choices leaves the box as it was.
  const int index = spanChoice_->findData(minutes);
  if (index >= 0) {
    spanChoice_->setCurrentIndex(index);
  }
  refresh();
}

void CompanionWindow::setClock(std::function<double()> clock) {
  clock_ = std::move(clock);
  refresh();
}

QString CompanionWindow::saveNote() const { return saveNote_->text(); }

void CompanionWindow::present() {
  refresh();
  show();
  raise();
  activateWindow();
}

QString CompanionWindow::clockTimeText() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString CompanionWindow::pickSaveFile(const QString &title, const QString &suffix,
                                      const QString &filter) {
  const QString suggested =
      QDir(saveFolder_)
          .filePath(QStringLiteral("%1-%2%3").arg(
              savedName_, QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss")),
              suffix));
  if (chooseFile_) {
    return chooseFile_(title, suggested, filter);
  }
  return QFileDialog::getSaveFileName(this, title, suggested, filter);
}

// Success leaves the note to the caller, and only then does the folder become the start of the
// next dialog.
bool CompanionWindow::saveFile(const QString &path, std::string_view bytes) {
  // The name as the file system holds it, whatever it is in Unicode.
  if (const auto fault = replaceFile(QFile::encodeName(path).toStdString(), bytes)) {
    noteSave(
        tr("Cannot save %1: %2.").arg(QFileInfo(path).fileName(), QString::fromStdString(*fault)));
    return false;
  }
  saveFolder_ = QFileInfo(path).absolutePath();
  return true;
}

void CompanionWindow::savePng(const QString &path, const QImage &picture) {
  const QString name = QFileInfo(path).fileName();
  // The picture is encoded in memory first, so a failed encoding leaves a file already at that
  // path untouched.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) {
    noteSave(tr("Cannot save %1: the picture could not be made.").arg(name));
    return;
  }
  // On failure saveFile has already written its reason into the note, so nothing may overwrite it
  // here.
  if (saveFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    noteSave(tr("Saved the picture as %1.").arg(name));
  }
}

void CompanionWindow::noteSave(const QString &note) { saveNote_->setText(note); }

void CompanionWindow::showEvent(QShowEvent *event) {
  refresh();
  refreshTimer_.start();
  QWidget::showEvent(event);
}

void CompanionWindow::hideEvent(QHideEvent *event) {
  refreshTimer_.stop();
  QWidget::hideEvent(event);
}

} // namespace bs
