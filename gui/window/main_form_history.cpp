// The bearing history's menu entry and its companion window.
#include "gui/window/bearing_history_window.h"
#include "gui/window/main_form.h"

#include <QAction>
#include <QMenu>

namespace bs {

void MainForm::buildHistoryMenu(QMenu *view) {
  historyWindow_ = new BearingHistoryWindow(this);
  ports_.keepRun = [this](const CorrelationRun &run, const CorrelationInputs &inputs,
                          std::int64_t blockEndFrame) {
    historyWindow_->record(run, inputs, blockEndFrame);
  };
  const QKeySequence key(Qt::CTRL | Qt::Key_H);
  QAction *open =
      view->addAction(tr("Bearing &history"), key, historyWindow_, &BearingHistoryWindow::present);
  open->setObjectName(QStringLiteral("bearingHistoryAction"));
}

} // namespace bs
