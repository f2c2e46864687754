#include "audio/portaudio_session.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace bs {

namespace {

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

PaError initializeQuietly() {
  std::fflush(stderr);
  const int savedStderr = dup(STDERR_FILENO);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (savedStderr >= 0 && devNull >= 0) {
    dup2(devNull, STDERR_FILENO);
  }
  const PaError result = Pa_Initialize();
  if (savedStderr >= 0 && devNull >= 0) {
    dup2(savedStderr, STDERR_FILENO);
  }
  if (devNull >= 0) {
    close(devNull);
  }
  if (savedStderr >= 0) {
    close(savedStderr);
  }
  return result;
}

} // namespace

bool PortAudioSession::open(std::string *error) {
  if (users_ == 0) {
    // ALSA and JACK report every device they probe on stderr while PortAudio starts; the
    // program says what matters itself.
    snd_lib_error_set_handler(quietAlsa);
    if (const PaError result = initializeQuietly(); result != paNoError) {
      if (error != nullptr) {
        *error = Pa_GetErrorText(result);
      }
      return false;
    }
  }
  ++users_;
  return true;
}

void PortAudioSession::close() {
  if (users_ > 0 && --users_ == 0) {
    Pa_Terminate();
  }
}

} // namespace bs
