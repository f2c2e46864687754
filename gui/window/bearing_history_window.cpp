#include "gui/window/bearing_history_window.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string_view>

namespace bs {

namespace {

constexpr std::array<int, 4> kSpanChoices{1, 5, 15, 60};
constexpr int kStartSpanMinutes = 5;
// The display moves on about once per pixel row of a tall window, within these bounds.
constexpr int kRowsPerSpan = 600;
constexpr int kFastestRefreshMs = 100;
constexpr int kSlowestRefreshMs = 5000;

} // namespace

BearingHistoryWindow::BearingHistoryWindow(QWidget *parent)
    : CompanionWindow({kSpanChoices, tr("How far back the display reaches; an hour is always kept"),
                       QStringLiteral("history"), QStringLiteral("bearing-history")},
                      parent) {
  setObjectName(QStringLiteral("bearingHistoryWindow"));
  setWindowTitle(tr("Bearing history"));
  auto *savePng = new QPushButton(tr("Save as &PNG..."), this);
  savePng->setObjectName(QStringLiteral("saveHistoryPng"));
  savePng->setToolTip(tr("Save the picture as shown"));
  auto *saveCsv = new QPushButton(tr("Save as &CSV..."), this);
  saveCsv->setObjectName(QStringLiteral("saveHistoryCsv"));
  saveCsv->setToolTip(tr("Save the runs shown as the rows bearingscope --analyze writes"));

  display_ = new BearingHistoryWidget(history_, this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("historyStatus"));
  // Names of files are shown as they are, never read as markup.
  status_->setTextFormat(Qt::PlainText);

  auto *controls = new QHBoxLayout;
  controls->addWidget(spanLabel());
  controls->addWidget(spanBox());
  controls->addStretch(1);
  controls->addWidget(savePng);
  controls->addWidget(saveCsv);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(display_, 1);
  auto *notes = new QHBoxLayout;
  notes->addWidget(status_, 1);
  notes->addWidget(saveNoteLabel());
  layout->addLayout(notes);

  connect(savePng, &QPushButton::clicked, this, &BearingHistoryWindow::savePicture);
  connect(saveCsv, &QPushButton::clicked, this, &BearingHistoryWindow::saveRows);
  setSpanMinutes(kStartSpanMinutes);
}

std::span<const int> BearingHistoryWindow::spanChoices() { return kSpanChoices; }

void BearingHistoryWindow::record(const CorrelationRun &run, const CorrelationInputs &inputs,
                                  std::int64_t blockEndFrame, std::optional<UtcTime> utc,
                                  std::shared_ptr<const std::string> source) {
  history_.add(run, inputs, blockEndFrame, nowS(), utc, std::move(source));
}

HistoryFrame BearingHistoryWindow::currentFrame() const {
  HistoryFrame frame;
  frame.toS = nowS();
  frame.fromS = frame.toS - spanMinutes() * 60.0;
  frame.timeAxis = HistoryFrame::TimeAxis::BeforeNewest;
  frame.title =
      tr("Bearing history, the last %1 min to %2").arg(spanMinutes()).arg(clockTimeText());
  return frame;
}

void BearingHistoryWindow::refresh() {
  const HistoryFrame frame = currentFrame();
  display_->setFrame(frame);
  const int spanMs = spanMinutes() * 60'000;
  setRefreshInterval(std::clamp(spanMs / kRowsPerSpan, kFastestRefreshMs, kSlowestRefreshMs));
  if (history_.empty()) {
    status_->setText(
        tr("No correlation runs yet: choose stereo and tick \"Run Cross Correlation\"."));
    return;
  }
  long long runs = 0;
  long long detections = 0;
  for (const HistoryEntry &entry : history_.since(frame.fromS)) {
    ++runs;
    detections += entry.row.detected ? 1 : 0;
  }
  status_->setText(tr("%1 correlation %2, %3 %4 in the last %5 min.")
                       .arg(runs)
                       .arg(runs == 1 ? tr("run") : tr("runs"))
                       .arg(detections)
                       .arg(detections == 1 ? tr("detection") : tr("detections"))
                       .arg(spanMinutes()));
}

QString BearingHistoryWindow::statusText() const { return status_->text(); }

void BearingHistoryWindow::savePicture() {
  const QString path = pickSaveFile(tr("Save bearing history as PNG"), QStringLiteral(".png"),
                                    tr("PNG pictures (*.png)"));
  if (path.isEmpty()) {
    return;
  }
  refresh();
  savePng(path, display_->picture());
}

void BearingHistoryWindow::saveRows() {
  const QString path = pickSaveFile(tr("Save bearing history as CSV"), QStringLiteral(".csv"),
                                    tr("CSV files (*.csv)"));
  if (path.isEmpty()) {
    return;
  }
  refresh();
  const HistoryFrame frame = display_->frame();
  // Each row says where its sound came from, as live runs and played files mix in it. The
  // rows end in a line break, which goes after the source.
  const std::string_view header = kCorrelationCsvHeader;
  std::string text(header.substr(0, header.size() - 1));
  text += ",source\n";
  long long rows = 0;
  for (const HistoryEntry &entry : history_.since(frame.fromS)) {
    const std::string line = csvLine(entry.row);
    text.append(line, 0, line.size() - 1);
    text += ',';
    if (entry.source != nullptr) {
      text += csvField(*entry.source);
    }
    text += '\n';
    ++rows;
  }
  if (saveFile(path, text)) {
    noteSave(tr("Saved %1 correlation runs as %2.").arg(rows).arg(QFileInfo(path).fileName()));
  }
}

} // namespace bs
