/*
 * Helpers that load the encoder library, run complete encodes and examine the MP3 files they
 * produce. CLameEncLibrary opens a build with dlopen and fills its EncoderEntryPoints base through
 * LookUpEntryPoints; Unload closes the build and clears those pointers again. EncodeFile follows
 * the engine's order: Init, then chunks of deinterleaved float samples, the flush from
 * beDeinitStream, beCloseStream, closing the file, and finally the tag call on the finished file.
 * EngineConfig builds its record through the engine's own MakeEncoderConfig, so tests exercise
 * exactly what the engine sends. InspectFirstFrame and Decode then read back the header, the tag
 * name and the samples.
 */
#include "tests/lame_enc/lame_enc_support.h"

#include "engine/mp3_encoder.h"
#include "tests/support/mp3_frames.h"

#include <dlfcn.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace lame_enc_test
{

CLameEncLibrary::CLameEncLibrary(const std::string& path)
{
    // RTLD_NOW resolves every symbol at load, so a build with an unresolved dependency fails here
    // instead of at a later call. RTLD_LOCAL keeps its symbols private, so several builds loaded
    // side by side do not bind to one another.
    m_pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // On failure the handle stays null, IsLoaded reports false and no lookup is made.
    if (!m_pHandle)
        return;
    LookUpEntryPoints(m_pHandle, *this);
}

CLameEncLibrary::~CLameEncLibrary()
{
    // Unload returns at once when nothing is loaded, so an explicit Unload followed by the
    // destructor closes the library only once.
    Unload();
}

bool CLameEncLibrary::Unload()
{
    if (!m_pHandle)
        return true;
    // dlclose returns 0 on success; any other value is reported as false, but the handle is
    // dropped either way.
    const bool bOk = dlclose(m_pHandle) == 0;
    m_pHandle = nullptr;
    // Value-initialises the base, so no entry point is left pointing into code that has been
    // unloaded.
    static_cast<EncoderEntryPoints&>(*this) = {};
    return bOk;
}

BE_ERR CLameEncLibrary::Init(BE_CONFIG& config, uint32_t& samplesPerChunk,
                             uint32_t& outputBufferSize, HBE_STREAM& stream) const
{
    // The same empty wide string serves for all seven text arguments.
    static const wchar_t* const pszEmpty = L"";
    return beInitStream(&config, &samplesPerChunk, &outputBufferSize, &stream, 0, 0, pszEmpty,
                        pszEmpty, pszEmpty, pszEmpty, pszEmpty, pszEmpty, pszEmpty, 0, 0, 30, 5,
                        16000, 2400);
}

CLameEncLibrary& MainLibrary()
{
    // A function-local static, so the build is loaded on the first call only and the
    // initialisation is thread-safe; a failed load makes every call throw.
    static CLameEncLibrary lib(LAME_ENC_PATH);
    if (!lib.IsLoaded())
        throw std::runtime_error(std::string("cannot load ") + LAME_ENC_PATH);
    return lib;
}

BE_CONFIG EngineConfig(uint32_t dwSampleRate, bool bMono, uint32_t dwBitrate)
{
    // Only the output rate and channel count are set, so every other field comes from the task's
    // defaults exactly as the engine would see them.
    CConversionTask task;
    task.destRate = dwSampleRate;
    task.destChannels = bMono ? 1 : 2;
    return MakeEncoderConfig(task, static_cast<int>(dwBitrate));
}

Signal SineSignal(int nChannels, uint32_t dwSampleRate, double dSeconds, double dPeak)
{
    Signal signal;
    signal.nChannels = nChannels;
    signal.dwSampleRate = dwSampleRate;
    // Truncates a fractional frame: 0.25 s at 22050 Hz is 5512.5, which gives 5512 frames.
    const auto nFrames = static_cast<size_t>(dSeconds * dwSampleRate);
    signal.vSamples.resize(nFrames * static_cast<size_t>(nChannels));
    for (size_t i = 0; i < nFrames; ++i)
    {
        for (int c = 0; c < nChannels; ++c)
        {
            // Channel 0 gets 440 Hz, channel 1 gets 660 Hz, and each further channel another 220
            // Hz higher.
            const double dFreq = 440.0 * (1.0 + 0.5 * c);
            signal.vSamples[i * static_cast<size_t>(nChannels) + static_cast<size_t>(c)] =
                static_cast<float>(dPeak * std::sin(2.0 * std::numbers::pi * dFreq *
                                                    static_cast<double>(i) / dwSampleRate));
        }
    }
    return signal;
}

EncodeOutcome EncodeFile(const CLameEncLibrary& lib, BE_CONFIG config, const Signal& signal,
                         const std::filesystem::path& path)
{
    EncodeOutcome outcome;
    uint32_t dwSamplesPerChunk = 0;
    uint32_t dwBufferSize = 0;
    HBE_STREAM hStream = 0;
    // Init reports the samples per chunk and the output buffer size that the loop below depends
    // on.
    outcome.errInit = lib.Init(config, dwSamplesPerChunk, dwBufferSize, hStream);
    // No file is created when Init fails, and the later error fields stay at success.
    if (outcome.errInit != BE_ERR_SUCCESSFUL)
        return outcome;

    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        throw std::runtime_error("cannot create " + path.string());
    std::vector<uint8_t> vOut(dwBufferSize);
    const auto nChannels = static_cast<size_t>(signal.nChannels);
    // samplesPerChunk counts the samples of all channels together; for example, 2304 samples on a
    // stereo stream give chunks of 1152 frames.
    const size_t nChunkFrames = dwSamplesPerChunk / nChannels;
    std::vector<float> vLeft(nChunkFrames);
    std::vector<float> vRight(nChunkFrames);
    for (size_t nDone = 0; nDone < signal.Frames(); nDone += nChunkFrames)
    {
        // Only the last chunk can be shorter, holding whatever frames remain.
        const size_t nFrames = std::min(nChunkFrames, signal.Frames() - nDone);
        for (size_t i = 0; i < nFrames; ++i)
        {
            // Left is channel 0 and right is the last channel; for mono both read the same sample,
            // but the right pointer is passed as null below.
            vLeft[i] = signal.vSamples[(nDone + i) * nChannels];
            vRight[i] = signal.vSamples[(nDone + i) * nChannels + nChannels - 1];
        }
        uint32_t dwBytes = 0;
        outcome.errEncode = lib.beEncodeChunkFloatS16NI(
            hStream, static_cast<uint32_t>(nFrames), vLeft.data(),
            nChannels > 1 ? vRight.data() : nullptr, vOut.data(), &dwBytes);
        // Stops at the first failing chunk, and errEncode keeps that error; the flush is then
        // skipped, but the stream is still closed below.
        if (outcome.errEncode != BE_ERR_SUCCESSFUL)
            break;
        std::fwrite(vOut.data(), 1, dwBytes, pFile);
    }
    if (outcome.errEncode == BE_ERR_SUCCESSFUL)
    {
        uint32_t dwBytes = 0;
        outcome.errDeinit = lib.beDeinitStream(hStream, vOut.data(), &dwBytes);
        if (outcome.errDeinit == BE_ERR_SUCCESSFUL)
            std::fwrite(vOut.data(), 1, dwBytes, pFile);
    }
    // Close runs in every case that got past Init, including after a failed chunk.
    outcome.errClose = lib.beCloseStream(hStream);
    // The tag call works on the file by its path, so everything written here has to be flushed to
    // disk first.
    std::fclose(pFile);
    // beWriteVBRHeader takes no stream handle; it is used only when the build lacks
    // beWriteInfoTag.
    outcome.errTag = lib.beWriteInfoTag ? lib.beWriteInfoTag(hStream, path.c_str())
                                        : lib.beWriteVBRHeader(path.c_str());
    return outcome;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& vBytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(vBytes.data()),
              static_cast<std::streamsize>(vBytes.size()));
}

FirstFrame InspectFirstFrame(const std::vector<uint8_t>& vBytes)
{
    FirstFrame frame;
    const testing_support::MpegFrameHeader header =
        testing_support::ParseMpegFrameHeader(vBytes.data(), vBytes.size());
    if (!header.valid)
        return frame;
    frame.bValid = true;
    frame.nLength = header.length;
    const size_t nTagAt = header.tagOffset;
    frame.nTagOffset = nTagAt;
    // The frame and the file must both hold four bytes at the tag offset before the name is read;
    // otherwise strTagName stays empty.
    if (vBytes.size() >= nTagAt + 4 && frame.nLength >= nTagAt + 4)
    {
        const std::string strName(reinterpret_cast<const char*>(vBytes.data() + nTagAt), 4);
        if (strName == "Info" || strName == "Xing")
            frame.strTagName = strName;
    }
    return frame;
}

Decoded Decode(const std::filesystem::path& path)
{
    Decoded decoded;
    SF_INFO info{};
    SNDFILE* pFile = sf_open(path.c_str(), SFM_READ, &info);
    if (!pFile)
        return decoded;
    decoded.bOpened = true;
    decoded.nChannels = info.channels;
    decoded.nSampleRate = info.samplerate;
    // Room for 4096 frames; at least one channel is assumed, so a zero channel count cannot give
    // an empty buffer.
    std::vector<float> vBlock(4096 * static_cast<size_t>(std::max(info.channels, 1)));
    sf_count_t nRead = 0;
    // Reading stops on 0 at the end of the file or on a negative error value.
    while ((nRead = sf_readf_float(pFile, vBlock.data(), 4096)) > 0)
    {
        decoded.nFrames += nRead;
        // Appends only the frames read in this pass, since the block can hold stale samples beyond
        // them.
        decoded.vSamples.insert(decoded.vSamples.end(), vBlock.begin(),
                                vBlock.begin() + nRead * info.channels);
    }
    sf_close(pFile);
    return decoded;
}

} // namespace lame_enc_test
