// View > Zoom: the whole form at one of a few scales, or fitted to the window.
#include "gui/widgets/form_zoom.h"
#include "gui/window/main_form.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace bs {

namespace {

// The fixed scales of the menu, smallest first; Fit comes before them.
constexpr std::array<int, 5> kZoomPercents{75, 100, 125, 150, 200};

// Calls back when the watched widget changes size.
class ResizeWatcher final : public QObject {
public:
  ResizeWatcher(QWidget *watched, std::function<void()> resized)
      : QObject(watched), resized_(std::move(resized)) {
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize) {
      resized_();
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> resized_;
};

QString zoomActionName(int percent) { return QStringLiteral("zoom%1").arg(percent); }

} // namespace

void MainForm::buildZoomMenu(QMenu *view) {
  zoom_ = std::make_unique<FormZoom>(client_);
  QMenu *zoom = view->addMenu(tr("&Zoom"));
  zoom->setObjectName(QStringLiteral("zoomMenu"));
  auto *choices = new QActionGroup(zoom);
  QAction *fit = zoom->addAction(tr("&Fit to window"), this, &MainForm::fitZoomToWindow);
  fit->setObjectName(QStringLiteral("zoomFit"));
  choices->addAction(fit);
  zoom->addSeparator();
  for (const int percent : kZoomPercents) {
    QAction *action =
        zoom->addAction(tr("%1%").arg(percent), this, [this, percent] { zoomTo(percent / 100.0); });
    action->setObjectName(zoomActionName(percent));
    choices->addAction(action);
  }
  for (QAction *action : choices->actions()) {
    action->setCheckable(true);
  }
  zoom->findChild<QAction *>(zoomActionName(100))->setChecked(true);
  zoom->addSeparator();
  QAction *zoomIn =
      zoom->addAction(tr("Zoom &in"), QKeySequence::ZoomIn, this, [this] { stepZoom(+1); });
  zoomIn->setObjectName(QStringLiteral("zoomIn"));
  // Ctrl+= as well: on many layouts "+" needs Shift, which Ctrl++ does not allow for.
  zoomIn->setShortcuts(
      {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoom->addAction(tr("Zoom &out"), QKeySequence::ZoomOut, this, [this] { stepZoom(-1); })
      ->setObjectName(QStringLiteral("zoomOut"));
  zoom->addAction(tr("&Actual size"), QKeySequence(Qt::CTRL | Qt::Key_0), this,
                  [this] { zoomTo(1.0); })
      ->setObjectName(QStringLiteral("zoomActual"));
  zoomMenu_ = zoom;
  new ResizeWatcher(scroll_->viewport(), [this] {
    if (zoomFits_) {
      applyFit();
    }
  });
}

void MainForm::zoomTo(double factor) {
  zoomFits_ = false;
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  zoom_->apply(factor);
  checkZoomChoice();
  // The window takes the new size of the form, as far as the screen allows, unless the
  // operator has given it the whole screen.
  if (isVisible() && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0) {
    QSize wanted = zoom_->formSizeAt(zoom_->factor()) + (size() - scroll_->maximumViewportSize());
    if (const QScreen *shown = screen()) {
      const QSize room = shown->availableGeometry().size() - (frameGeometry().size() - size());
      // Cut in one direction, the form scrolls that way, and its scroll bar takes room
      // across: room the window gives it rather than cut the other way too.
      const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
      if (wanted.height() > room.height()) {
        wanted.rwidth() += bar;
      }
      if (wanted.width() > room.width()) {
        wanted.rheight() += bar;
      }
      wanted = wanted.boundedTo(room);
    }
    resize(wanted);
  }
}

void MainForm::fitZoomToWindow() {
  zoomFits_ = true;
  // The form is made to fit, so scroll bars would only take room from it.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  applyFit();
  checkZoomChoice();
}

void MainForm::applyFit() {
  // Until the window is shown its viewport has no size worth fitting to.
  if (!scroll_->isVisible()) {
    return;
  }
  const double factor = zoom_->factorToFit(scroll_->maximumViewportSize());
  if (factor != zoom_->factor()) {
    zoom_->apply(factor);
  }
}

// From the scale shown to the next fixed scale up or down the menu's list.
void MainForm::stepZoom(int direction) {
  const int now = static_cast<int>(std::lround(zoom_->factor() * 100.0));
  if (direction > 0) {
    const auto *next = std::upper_bound(kZoomPercents.begin(), kZoomPercents.end(), now);
    zoomTo((next != kZoomPercents.end() ? *next : kZoomPercents.back()) / 100.0);
  } else {
    const auto *next = std::lower_bound(kZoomPercents.begin(), kZoomPercents.end(), now);
    zoomTo((next != kZoomPercents.begin() ? *(next - 1) : kZoomPercents.front()) / 100.0);
  }
}

void MainForm::checkZoomChoice() {
  const int percent = static_cast<int>(std::lround(zoom_->factor() * 100.0));
  const QString name = zoomFits_ ? QStringLiteral("zoomFit") : zoomActionName(percent);
  QAction *chosen = zoomMenu_->findChild<QAction *>(name);
  for (QAction *action : zoomMenu_->actions()) {
    if (action->isCheckable()) {
      action->setChecked(action == chosen);
    }
  }
}

double MainForm::zoomFactor() const { return zoom_->factor(); }

// At start the whole form at its own size when the screen has room for it; otherwise the
// window takes the screen and the form is fitted to it.
void MainForm::fitToScreen() {
  constexpr int kFrameAllowance = 8;
  const QSize chrome(kFrameAllowance, menuBar()->sizeHint().height() +
                                          statusBar()->sizeHint().height() + kFrameAllowance);
  const QSize wanted = zoom_->formSizeAt(1.0) + chrome;
  const QScreen *shown = screen();
  const QSize room =
      shown != nullptr ? shown->availableGeometry().size() - QSize(0, 2 * kFrameAllowance) : wanted;
  if (wanted.width() <= room.width() && wanted.height() <= room.height()) {
    resize(wanted);
    return;
  }
  resize(zoom_->formSizeAt(zoom_->factorToFit(room - chrome)) + chrome);
  fitZoomToWindow();
}

} // namespace bs
