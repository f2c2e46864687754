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

  const QRect area =
      style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(-2, 0, 2, 0);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  // A caption that fits on one line is drawn as it is; a longer one wraps. Where the lines it
  // wraps into are taller than the button, as in a style with a wider font, it is drawn a
  // little smaller, down to kSmallestFit of its font; only a single word too long for the
  // button is cut.
  QFont fitted = font();
  const double full = fitted.pointSizeF();
  const auto fits = [&] {
    return QFontMetrics(fitted).boundingRect(area, flags, caption).height() <= area.height();
  };
  while (full > 0 && !fits() && fitted.pointSizeF() - 0.25 >= full * kSmallestFit) {
    fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
  }
  painter.setFont(fitted);
  painter.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                      QPalette::ButtonText));
  painter.drawText(area, flags, caption);
}

} // namespace bs
