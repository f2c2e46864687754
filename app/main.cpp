// The command line's program. It is linked without the window's libraries (QtWidgets, QtGui,
// QCustomPlot, QtSvg, QtPrintSupport) and without PortAudio and ALSA, whose loading would cost
// a short --analyze more than its transforms. The window and the pictures of --plot are the
// window's program's, the station and the list of devices the station's program's: this one
// becomes them, with the same arguments, when they are asked for.
#include "app/program.h"

int main(int argc, char *argv[]) { return bs::runProgram(argc, argv, {}); }
