#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("bearingscope");
  QCoreApplication::setApplicationVersion(BEARINGSCOPE_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "BearingScope - sound board display with capture and cross correlation.\n"
      "Shows levels, spectra and band power of two transducers on the left and right\n"
      "inputs, measures the delay between them and draws the bearing to the source.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.process(app);

  std::fputs("bearingscope: the window is not part of this build yet; see --help.\n", stdout);
  return 0;
}
