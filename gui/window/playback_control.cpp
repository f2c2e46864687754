#include "gui/window/playback_control.h"

#include "base/count_text.h"
#include "gui/window/session_view.h"
#include "gui/window/settings_controls.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>

namespace bs {

namespace {

QString clockText(std::int64_t seconds) {
  return QStringLiteral("%1:%2")
      .arg(seconds / 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

PlaybackControl::PlaybackControl(Controls &controls, ListeningSession &session, SessionView &view,
                                 SettingsControls &settings, StatusLine &status)
    : QObject(controls.playFileButton), c_(controls), session_(session), view_(view),
      settings_(settings), status_(status) {
  connect(c_.playFileButton, &QPushButton::clicked, this, &PlaybackControl::playFile);
}

void PlaybackControl::addMenuEntries(QMenu *file) {
  file->addAction(tr("&Play File..."), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                  [this] { c_.playFileButton->click(); });
  stopPlaying_ = file->addAction(tr("&Stop playing"), QKeySequence(Qt::Key_Escape), this,
                                 [this] { session_.stopPlaying(); });
  stopPlaying_->setEnabled(false);
}

void PlaybackControl::playFile() {
  const QString name =
      chooseFile_ ? chooseFile_()
                  : QFileDialog::getOpenFileName(c_.playFileButton->window(), tr("Open Wave File"),
                                                 QString(), tr("Wave-Files (*.wav)"), nullptr,
                                                 QFileDialog::ReadOnly);
  if (name.isEmpty()) {
    return;
  }
  playName_ = QFileInfo(name).fileName();
  if (const auto fault = session_.play(QFile::encodeName(name).toStdString())) {
    status_.show(tr("Cannot play %1: %2").arg(playName_, QString::fromStdString(*fault)));
    return;
  }
  const PlayedFile &played = *session_.playedFile();
  runs_ = detections_ = 0;
  view_.clearLiveDisplays();
  // The played sound is shown and its delays measured at its own rate.
  view_.showSoundOf(played.oneChannel ? ChannelMode::Mono : ChannelMode::Stereo, played.rate);
  stopPlaying_->setEnabled(true);
  playbackAdvanced(0);
  settings_.showBlockSize();
  const QString notHeard = QString::fromStdString(played.notHeard);
  QString heard = notHeard.isEmpty() ? QString() : tr(", not heard: %1").arg(notHeard);
  if (!played.notArrayed.empty()) {
    heard += tr(", without the array: %1").arg(QString::fromStdString(played.notArrayed));
  }
  const QString live = session_.device().running()
                           ? tr(" Live sound is recorded but not analysed until the file ends.")
                           : QString();
  if (played.oneChannel) {
    // What was shown of the live sound's delay is no part of this file, which has none.
    view_.clearCorrelation();
    status_.show(tr("%1 has one channel: no delay or bearing can be measured from it. Playing "
                    "it (%2 samples per second)%3.%4")
                     .arg(playName_)
                     .arg(played.rate)
                     .arg(heard, live));
    return;
  }
  status_.show(tr("Playing %1 (%2 samples per second)%3.%4")
                   .arg(playName_)
                   .arg(played.rate)
                   .arg(heard, live));
}

void PlaybackControl::playbackAdvanced(std::int64_t framesPlayed) {
  const std::optional<PlayedFile> &played = session_.playedFile();
  if (!played || played->rate <= 0) {
    return;
  }
  const QString position = clockText(framesPlayed / played->rate);
  status_.setPlaying(
      played->lengthFrames > 0
          ? tr("Playing %1  %2 / %3")
                .arg(playName_, position, clockText(played->lengthFrames / played->rate))
          : tr("Playing %1  %2").arg(playName_, position));
}

void PlaybackControl::playbackEnded(const std::string &fault, bool stoppedByRequest) {
  status_.setPlaying(QString());
  stopPlaying_->setEnabled(false);
  if (session_.device().running()) {
    view_.showLiveSpectrum();
  }
  // The displays go back to the digitizing rate.
  view_.showRateOf(session_.settings().input.rate);
  settings_.showBlockSize();
  if (stoppedByRequest) {
    status_.show(tr("Playback stopped."));
    return;
  }
  // What the analysis made of the file, as --analyze says it: also of a file that ends
  // early, whose sound up to there was analysed.
  const QString summary =
      QString::fromStdString(countText(runs_, "correlation run", "correlation runs") + ", " +
                             countText(detections_, "detection", "detections"));
  status_.show(fault.empty() ? tr("Playback finished: %1, %2.").arg(playName_, summary)
                             : tr("%1: %2; analysed up to there: %3.")
                                   .arg(playName_, QString::fromStdString(fault), summary));
}

void PlaybackControl::runOfPlayedSound(bool detected) {
  ++runs_;
  detections_ += detected ? 1 : 0;
}

} // namespace bs
