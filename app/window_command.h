#pragma once

class QApplication;
class QCommandLineParser;

namespace bs {

// Opens the window on the sound board, or on the simulated source when the machine has no
// input device or --simulate asks for it, and runs until the window closes.
int runWindow(QApplication &app, const QCommandLineParser &parser);

} // namespace bs
