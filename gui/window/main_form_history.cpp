// The bearing history's menu entry and its companion window.
#include "gui/window/bearing_history_window.h"
#include "gui/window/main_form.h"

#include <QAction>
#include <QMenuBar>

namespace bs {

namespace {

// The View menu, made before Help when no one has made it yet.
QMenu *viewMenuOf(QMenuBar &bar) {
  const QString name = QStringLiteral("viewMenu");
  if (auto *view = bar.findChild<QMenu *>(name)) {
    return view;
  }
  auto *view = new QMenu(QObject::tr("&View"), &bar);
  view->setObjectName(name);
  QAction *help = nullptr;
  for (QAction *action : bar.actions()) {
    if (action->menu() != nullptr && action->text() == QObject::tr("&Help")) {
      help = action;
    }
  }
  bar.insertMenu(help, view);
  return view;
}

} // namespace

void MainForm::buildHistoryMenu() {
  historyWindow_ = new BearingHistoryWindow(this);
  ports_.keepRun = [this](const CorrelationRun &run, const CorrelationInputs &inputs,
                          std::int64_t blockEndFrame) {
    historyWindow_->record(run, inputs, blockEndFrame);
  };
  const QKeySequence key(Qt::CTRL | Qt::Key_H);
  QAction *open =
      viewMenuOf(*menuBar())
          ->addAction(tr("Bearing &history"), key, historyWindow_, &BearingHistoryWindow::present);
  open->setObjectName(QStringLiteral("bearingHistoryAction"));
}

} // namespace bs
