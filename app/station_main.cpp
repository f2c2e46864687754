// The station's program: the command line's program with the listening station and the list
// of devices, which need PortAudio, and without Qt. The command line's program (main.cpp)
// becomes it for those.
#include "app/headless_command.h"
#include "app/program.h"

int main(int argc, char *argv[]) {
  return bs::runProgram(argc, argv,
                        {.headless = bs::runHeadless, .listDevices = bs::runListDevices});
}
