#pragma once

class QWidget;

namespace bs {

// Marks a box whose text cannot be used (not a number) with a red frame, or clears the
// mark. The mark is also kept as the widget's "flagged" property.
void setFlagged(QWidget *widget, bool flagged);
bool isFlagged(const QWidget *widget);

} // namespace bs
