// The encoder stage: samples from the ring it is handed into a constant-bit-rate MP3 file at
// the run's bit rate, through the encoder library loaded at run time, with an Info frame first
// and, when the run copies tags, the source's ID3v2.3 tag before it. The only source of
// progress.
#pragma once

#include "engine/conversion_run.h"
#include "lame_enc/lame_enc.h"

#include <string>
#include <vector>

// The entry points looked up by name; all but beWriteInfoTag are required.
struct EncoderEntryPoints
{
    BeInitStreamFn beInitStream = nullptr;
    BeEncodeChunkFloatS16NIFn beEncodeChunkFloatS16NI = nullptr;
    BeDeinitStreamFn beDeinitStream = nullptr;
    BeCloseStreamFn beCloseStream = nullptr;
    BeWriteVBRHeaderFn beWriteVBRHeader = nullptr;
    BeWriteInfoTagFn beWriteInfoTag = nullptr;
};

// The library's file name, looked for where EncoderLibraryCandidates says; a run may name
// another (RunSettings::encoderLibrary).
inline constexpr const char* DefaultEncoderLibraryName = "liblame_enc.so";

// The paths to try, in order: our private library folder (given relative to the executable's
// folder, so an installed tree works wherever it is unpacked), beside the executable (the build
// tree), then the name alone for the system's library path. A name with a "/" is used as it
// stands; without the executable's folder only the name is tried.
std::vector<std::string> EncoderLibraryCandidates(const std::string& executableFolder,
                                                  const std::string& privateFolder,
                                                  const std::string& name);

// Loads the library of that name (it stays loaded for the rest of the process); null when it
// cannot.
void* LoadEncoderLibrary(const std::string& name = DefaultEncoderLibraryName);
// False when a required entry point is missing.
bool LookUpEntryPoints(void* library, EncoderEntryPoints& entries);

// The configuration record for a task: CBR at the settings' bit rate, plain stereo or mono,
// quality 9, no bit reservoir, with the information tag.
BE_CONFIG MakeEncoderConfig(const CConversionTask& task, int bitRateKbps);

// 32-bit samples to the encoder's 16-bit-scale floats: sample x 2^-16.
inline float SampleToFloat(int32_t sample)
{
    return static_cast<float>(static_cast<double>(sample) * (1.0 / 65536.0));
}

// Thread body of the encoder stage: encodes what the processing stage writes to input until the
// producers have ended. Returns 0.
int EncodeTask(CConversionRun& run, CConversionTask& task, SampleRing& input);

// Reports the two percentages to the run's output; with wait, returns once they are shown.
void PostProgress(CConversionRun& run, float currentPercent, float overallPercent, bool wait);
