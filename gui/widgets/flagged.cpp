#include "gui/widgets/flagged.h"

#include <QVariant>
#include <QWidget>

namespace bs {

namespace {

constexpr char kProperty[] = "flagged";

} // namespace

void setFlagged(QWidget *widget, bool flagged) {
  if (widget == nullptr || isFlagged(widget) == flagged) {
    return;
  }
  widget->setProperty(kProperty, flagged);
  widget->setStyleSheet(flagged ? QStringLiteral("border: 2px solid #d00000; "
                                                 "background-color: #fff0f0;")
                                : QString());
}

bool isFlagged(const QWidget *widget) {
  return widget != nullptr && widget->property(kProperty).toBool();
}

} // namespace bs
