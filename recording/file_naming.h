#pragma once

#include "base/clock_time.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace bs {

using LocalClock = std::function<LocalTime()>;

// The system clock's local date and time.
LocalTime systemLocalTime();

// "yy_mm_dd_hh_mm_ss": two digits each, the year's last two.
std::string timeStamp(const LocalTime &time);

// The base text, the time stamp and ".wav", joined with nothing between them: a base text
// without a trailing separator makes the stamp part of the last name in it.
std::string waveFileName(const std::string &baseText, const LocalTime &time);

// The name of the `number`th file started in one second: waveFileName for 1, and "_2", "_3",
// ... put before ".wav" for the next ones.
std::string numberedWaveFileName(const std::string &baseText, const LocalTime &time, int number);

// The local time a wave file's name states, as numberedWaveFileName makes it (any folder,
// a number after the stamp, ".wav" in either case); none when the name holds no valid stamp.
// The year is read in 2000 to 2099.
std::optional<LocalTime> timeStampOfName(const std::string &fileName);

// The clock time of a recording's first frame: the local time its header states, else the
// stamp in its name, read in this machine's time zone; none when neither says.
std::optional<UtcTime> startUtcOf(std::optional<LocalTime> stated, const std::string &fileName);

// Whether a wave file, or the dropouts note that would go beside it, exists by that name (a
// link counts, whatever it points to). Nothing of another recording is ever replaced.
bool waveNameTaken(const std::string &waveFileName);

// The first numbered name from `firstNumber` on that waveNameTaken finds free; `number`
// receives its number.
std::string freeWaveFileName(const std::string &baseText, const LocalTime &time, int firstNumber,
                             int &number);
// The same from the first number on.
std::string freeWaveFileName(const std::string &baseText, const LocalTime &time);

// The text file beside a wave file that notes where frames were lost: the wave file's name
// with ".dropouts.txt" in place of ".wav".
std::string dropoutsFileName(const std::string &waveFileName);

// The folder that holds the files a base text names: the part up to its last separator.
std::filesystem::path waveFolder(const std::string &fileName);

// A folder given by its name, as a base text: with a trailing separator, so that the files go
// into the folder rather than beside it. An empty name stays empty: the working folder.
std::string folderBaseText(const std::string &folder);

// The starting base text: the folder BearingScope_Wav_Files in the user's home directory,
// with a trailing separator.
std::string defaultBaseFileText();

} // namespace bs
