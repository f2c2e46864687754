#pragma once

class QWidget;

namespace bs {

// "How it works": the geometry of delay and bearing, with a drawing.
void showHowItWorks(QWidget *parent);
void showKeyboardShortcuts(QWidget *parent);
void showAbout(QWidget *parent);

} // namespace bs
