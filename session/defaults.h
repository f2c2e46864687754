#pragma once

// The values the program starts with and the ranges it accepts them in, for the window, the
// station, --analyze and the manual page alike. The build reads the manual page's numbers
// from this file: keep each on one line, `inline constexpr TYPE kName = VALUE;`.

#include "dsp/signal_processor.h"

#include <cstdint>

namespace bs::defaults {

// The transducers and the bearing.
inline constexpr double kSpeedOfSound = 330.0; // m/s
inline constexpr double kSeparation = 1.5;     // metres between the transducers
inline constexpr bool kReflect = true;

// Where an array's simulated source starts: the compass azimuth from the array's centre.
inline constexpr double kSimulatedAzimuthDeg = 30.0;

// The correlator: the detection threshold, and the block in samples.
inline constexpr std::int16_t kThreshold = 500;
// A peak runs from 0 (no likeness) to 1000 (the same sound on both channels).
inline constexpr std::int16_t kLowestThreshold = 0;
inline constexpr std::int16_t kHighestThreshold = 1000;
inline constexpr std::int32_t kBlockSize = 16384;
// How the cross spectrum is weighted, and whether the delay is refined between whole samples.
inline constexpr CrossWeighting kWeighting = CrossWeighting::Plain;
inline constexpr bool kSubsample = false;

// Samples per second per channel: the rate the program starts at, which the window's rate
// goes no higher than, and the rates the command line accepts.
inline constexpr std::int32_t kRate = 44100;
inline constexpr std::int32_t kLowestRate = 1000;
inline constexpr std::int32_t kHighestRate = 192000;

// The time the band power and the RMS levels are averaged over, in seconds.
inline constexpr std::int32_t kAveragingSeconds = 10;
inline constexpr std::int32_t kShortestAveragingSeconds = 1;
inline constexpr std::int32_t kLongestAveragingSeconds = 100000;

// The corners of the filter presets in kHz.
inline constexpr double kLowPassKhz = 5.0;
inline constexpr double kHighPassKhz = 0.5;
inline constexpr double kHighestCornerKhz = 1000.0;

// The periods of the window's timers; the station counts them in sound taken.
inline constexpr std::int32_t kRecordingProgressMs = 200;
inline constexpr std::int32_t kBackgroundSubtractionMs = 500;
inline constexpr std::int32_t kTriggerHoldMs = 3000;

// The size limit of a recorded file, as a length in seconds and as a size in kilobytes.
inline constexpr std::int32_t kFileSeconds = 120;
inline constexpr std::int32_t kFileKb = 10000;

// Files analyzed at once by --analyze: each job holds a sound file and a few files of rows
// open, which keeps the most well inside a process's usual limit of open files.
inline constexpr std::int32_t kMostJobs = 256;
// How often the progress of an analysis is redrawn on a terminal.
inline constexpr std::int32_t kProgressRedrawMs = 250;

} // namespace bs::defaults
