#include "gui/widgets/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace bs {

WrappingButton::WrappingButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent) {}

void WrappingButton::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);

  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  // A caption that fits on one line is drawn as it is; a longer one wraps, and only a single
  // word too long for the button is cut.
  painter.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                      QPalette::ButtonText));
  painter.drawText(area.adjusted(-2, 0, 2, 0), flags, caption);
}

} // namespace bs
