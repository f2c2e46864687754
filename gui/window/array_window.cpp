#include "gui/window/array_window.h"

#include "gui/widgets/array_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace bs {

namespace {

constexpr std::array<int, 3> kSpanChoices{1, 5, 15};
constexpr int kStartSpanMinutes = 5;
// The fading moves on in steps of the plan's, within these bounds.
constexpr int kFastestRefreshMs = 250;
constexpr int kSlowestRefreshMs = 5000;
// Runs may come hundreds of times a second with short blocks; the displays follow them at
// most this often.
constexpr int kRunRepaintMs = 200;

QString directionText(const TransducerGroup &group, const GroupDirection &direction) {
  if (!direction.azimuthDeg) {
    return QObject::tr("no direction: nothing in the block correlates");
  }
  QString text =
      QObject::tr("azimuth %1 deg \u00b1 %2, power %3, %4")
          .arg(numberText(*direction.azimuthDeg, 1),
               twoFiguresText(direction.azimuthSdDeg.value_or(kWidestAzimuthSd)),
               numberText(direction.power, 0),
               direction.detected ? QObject::tr("detected") : QObject::tr("below threshold"));
  if (direction.ambiguous) {
    text += QObject::tr(", two-sided (or %1 deg behind the line)")
                .arg(numberText(mirroredAzimuth(*direction.azimuthDeg, group.facingDeg), 1));
  }
  return text;
}

QString fixText(const BearingFix &fix) {
  if (fix.position) {
    return QObject::tr("Fix at x %1 m, y %2 m, 2-sigma ellipse %3 by %4 m, major axis at %5 deg.")
        .arg(numberText(fix.position->x, 1), numberText(fix.position->y, 1),
             twoFiguresText(fix.majorM), twoFiguresText(fix.minorM), numberText(fix.angleDeg, 0));
  }
  switch (fix.reason) {
  case NoFix::Behind:
    return QObject::tr("No fix: the bearings cross behind a group.");
  case NoFix::Shallow:
    return QObject::tr("No fix: the bearings cross at less than %1 deg.")
        .arg(numberText(kShallowestCutDeg, 0));
  case NoFix::TooFewBearings:
  case NoFix::None:
    break;
  }
  return QObject::tr("No fix: fewer than two groups detected the sound.");
}

QString capitalized(QString text) {
  if (!text.isEmpty()) {
    text[0] = text[0].toUpper();
  }
  return text;
}

bool sameArray(const ArrayGeometry &a, const ArrayGeometry &b) {
  if (a.transducers != b.transducers || a.grouped != b.grouped ||
      a.groups.size() != b.groups.size()) {
    return false;
  }
  for (std::size_t g = 0; g < a.groups.size(); ++g) {
    if (a.groups[g].channels != b.groups[g].channels) {
      return false;
    }
  }
  return true;
}

QString arrayTitle(const ArrayGeometry &geometry) {
  const QString transducers = QObject::tr("%1 transducers").arg(geometry.channelCount());
  return geometry.grouped
             ? QObject::tr("Array of %1 in %2 groups").arg(transducers).arg(geometry.groups.size())
             : QObject::tr("Array of %1").arg(transducers);
}

} // namespace

QString arrayRunText(const ArrayGeometry &geometry, const ArrayRun &run) {
  QStringList lines;
  for (std::size_t g = 0; g < run.directions.size() && g < geometry.groups.size(); ++g) {
    const QString direction = directionText(geometry.groups[g], run.directions[g]);
    lines << (geometry.grouped ? QObject::tr("Group %1: %2").arg(g + 1).arg(direction)
                               : capitalized(direction));
  }
  if (geometry.grouped) {
    lines << fixText(run.fix);
  }
  return lines.join(QLatin1Char('\n'));
}

ArrayWindow::ArrayWindow(QWidget *parent)
    : CompanionWindow({kSpanChoices,
                       tr("How far back the plan reaches; the oldest runs are the faintest"),
                       QStringLiteral("array"), QStringLiteral("array")},
                      parent),
      runThrottle_(this, kRunRepaintMs, [this] {
        if (isVisible()) {
          refresh();
        }
      }) {
  setObjectName(QStringLiteral("arrayWindow"));
  setWindowTitle(tr("Array"));
  fitButton_ = new QPushButton(tr("&Fit plan"), this);
  fitButton_->setObjectName(QStringLiteral("fitArrayPlan"));
  fitButton_->setToolTip(tr("Fit the plan to the array and the fixes again. On the plan the "
                            "wheel zooms about the pointer, dragging moves it and a double "
                            "click fits it too"));
  saveButton_ = new QPushButton(tr("Save as &PNG..."), this);
  saveButton_->setObjectName(QStringLiteral("saveArrayPng"));
  saveButton_->setToolTip(tr("Save the plots as shown"));

  message_ = new QLabel(
      tr("No array. Open the [array] section of a settings file (File > Open array... or File > "
         "Open settings...) or start with --array FILE."),
      this);
  message_->setObjectName(QStringLiteral("arrayMessage"));
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);

  view_ = new QWidget(this);
  title_ = new QLabel(view_);
  title_->setObjectName(QStringLiteral("arrayTitle"));
  title_->setTextFormat(Qt::PlainText);
  response_ = new ArrayResponseWidget(view_);
  response_->setObjectName(QStringLiteral("arrayResponse"));
  plan_ = new ArrayPlanWidget(trail_, view_);
  plan_->setObjectName(QStringLiteral("arrayPlan"));
  auto *splitter = new QSplitter(Qt::Horizontal, view_);
  splitter->addWidget(response_);
  splitter->addWidget(plan_);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  splitter->setChildrenCollapsible(false);
  status_ = new QLabel(view_);
  status_->setObjectName(QStringLiteral("arrayStatus"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  auto *viewLayout = new QVBoxLayout(view_);
  viewLayout->setContentsMargins(0, 0, 0, 0);
  viewLayout->addWidget(title_);
  viewLayout->addWidget(splitter, 1);
  viewLayout->addWidget(status_);

  pages_ = new QStackedWidget(this);
  pages_->addWidget(message_);
  pages_->addWidget(view_);
  auto *controls = new QHBoxLayout;
  controls->addWidget(spanLabel());
  controls->addWidget(spanBox());
  controls->addWidget(fitButton_);
  controls->addStretch(1);
  controls->addWidget(saveButton_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(pages_, 1);
  layout->addWidget(saveNoteLabel());

  connect(fitButton_, &QPushButton::clicked, plan_, &ArrayPlanWidget::resetView);
  connect(saveButton_, &QPushButton::clicked, this, &ArrayWindow::savePicture);
  resize(1100, 620);
  setSpanMinutes(kStartSpanMinutes);
  showWhatThereIs();
}

std::span<const int> ArrayWindow::spanChoices() { return kSpanChoices; }

void ArrayWindow::showArray(const ArrayGeometry *geometry) {
  if (geometry == nullptr) {
    if (geometry_) {
      geometry_.reset();
      clear();
    }
    showWhatThereIs();
    return;
  }
  if (geometry_ && sameArray(*geometry_, *geometry)) {
    return;
  }
  geometry_ = *geometry;
  response_->setArray(*geometry_);
  plan_->setArray(*geometry_);
  title_->setText(arrayTitle(*geometry_));
  clear();
  showWhatThereIs();
}

void ArrayWindow::showWhatThereIs() {
  pages_->setCurrentWidget(geometry_ ? view_ : static_cast<QWidget *>(message_));
  fitButton_->setEnabled(geometry_.has_value());
  saveButton_->setEnabled(geometry_.has_value());
  spanBox()->setEnabled(geometry_.has_value());
}

void ArrayWindow::setThreshold(std::optional<double> threshold) {
  response_->setThreshold(threshold);
}

void ArrayWindow::addRun(const ArrayRun &run, std::span<const std::vector<double>> responses) {
  if (!geometry_) {
    return;
  }
  newestClockS_ = nowS();
  trail_.add(run, newestClockS_);
  newest_ = run;
  if (!responses.empty()) {
    responses_.assign(responses.begin(), responses.end());
    responseDirections_ = run.directions;
    responsesClockS_ = newestClockS_;
  }
  runThrottle_.request();
}

bool ArrayWindow::wantsResponses() const {
  return isVisible() && (!responsesClockS_ || nowS() - *responsesClockS_ >= kRunRepaintMs / 1e3);
}

void ArrayWindow::clear() {
  trail_.clear();
  newest_.reset();
  responses_.clear();
  responseDirections_.clear();
  responsesClockS_.reset();
  response_->clearRun();
  refresh();
}

PlanFrame ArrayWindow::currentFrame() const {
  PlanFrame frame;
  frame.toS = nowS();
  frame.fromS = frame.toS - spanMinutes() * 60.0;
  return frame;
}

void ArrayWindow::refresh() {
  const PlanFrame frame = currentFrame();
  trail_.prune(frame.toS);
  plan_->setFrame(frame);
  setRefreshInterval(std::clamp(spanMinutes() * 60'000 / ArrayPlanWidget::kFadeSteps,
                                kFastestRefreshMs, kSlowestRefreshMs));
  if (!geometry_) {
    status_->clear();
    return;
  }
  title_->setText(tr("%1, the last %2 min to %3")
                      .arg(arrayTitle(*geometry_))
                      .arg(spanMinutes())
                      .arg(clockTimeText()));
  if (!newest_) {
    response_->clearRun();
    status_->setText(tr("No runs of the array yet."));
    return;
  }
  // What the array heard longer ago than the span is no longer news.
  if (newestClockS_ < frame.fromS) {
    response_->clearRun();
    status_->setText(tr("No runs of the array in the last %1 min.").arg(spanMinutes()));
    return;
  }
  // The responses with the directions of their own run, while it is one of the last few;
  // otherwise the newest directions alone.
  if (responsesClockS_ && newestClockS_ - *responsesClockS_ <= 2 * kRunRepaintMs / 1e3) {
    response_->showRun(responseDirections_, responses_);
  } else {
    response_->showRun(newest_->directions, {});
  }
  status_->setText(arrayRunText(*geometry_, *newest_));
}

QString ArrayWindow::statusText() const { return status_->text(); }

QString ArrayWindow::messageText() const { return message_->text(); }

bool ArrayWindow::showsMessage() const { return pages_->currentWidget() == message_; }

QImage ArrayWindow::picture() {
  refresh();
  return view_->grab().toImage();
}

void ArrayWindow::savePicture() {
  const QString path = pickSaveFile(tr("Save the array view as PNG"), QStringLiteral(".png"),
                                    tr("PNG pictures (*.png)"));
  if (path.isEmpty()) {
    return;
  }
  savePng(path, picture());
}

} // namespace bs
