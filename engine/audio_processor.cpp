#include "engine/audio_processor.h"

#include "platform/worker_thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

static_assert(sizeof(sox_sample_t) == sizeof(int), "libsox samples are the engine's samples");

namespace
{
const sox_effect_handler_t* InputHandler()
{
    static const sox_effect_handler_t handler = {"input", nullptr,           SOX_EFF_MCHAN, nullptr,
                                                 nullptr, nullptr,           InputDrain,    nullptr,
                                                 nullptr, sizeof(ChainEnds*)};
    return &handler;
}

const sox_effect_handler_t* OutputHandler()
{
    static const sox_effect_handler_t handler = {
        "output",   nullptr, SOX_EFF_MCHAN, nullptr, nullptr,
        OutputFlow, nullptr, nullptr,       nullptr, sizeof(ChainEnds*)};
    return &handler;
}

// Adds one effect. An effect that libsox refuses (such as a lowpass above half the rate) is
// left out of the chain without a word, as are effects libsox does not know.
ChainEnds* EndsOf(const sox_effect_t* effect)
{
    return *static_cast<ChainEnds* const*>(effect->priv);
}

void AddEffect(sox_effects_chain_t* chain, const sox_effect_handler_t* handler, const char* option,
               sox_signalinfo_t* chainSignal, const sox_signalinfo_t* secondSignal,
               std::vector<std::string>* accepted, ChainEnds* ends = nullptr)
{
    if (!handler)
        return;
    sox_effect_t* effect = sox_create_effect(handler);
    if (!effect)
        return;
    if (handler->priv_size == sizeof(ChainEnds*))
        *static_cast<ChainEnds**>(effect->priv) = ends;
    if (option)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%s", option);
        char* argv[] = {text};
        if (sox_effect_options(effect, 1, argv) != SOX_SUCCESS)
        {
            free(effect->priv);
            free(effect);
            return;
        }
    }
    const size_t before = chain->length;
    if (sox_add_effect(chain, effect, chainSignal, secondSignal) == SOX_SUCCESS)
    {
        // The chain keeps its own copy of the effect, private data included (or none at all
        // when the effect would change nothing).
        if (accepted && chain->length > before)
            accepted->push_back(handler->name);
        free(effect);
    }
    else
    {
        free(effect->priv);
        free(effect);
    }
}
AudioMessageSink& MessageSink()
{
    static AudioMessageSink sink;
    return sink;
}

// The task whose chain runs on this thread, so that libsox's messages (which carry no chain)
// can name it.
struct ChainOnThread
{
    const CConversionTask* task = nullptr;
    uint64_t chain = 0;
};
thread_local ChainOnThread t_chainOnThread;
std::atomic<uint64_t> g_lastChain{0};

uint64_t NewChainNumber()
{
    return g_lastChain.fetch_add(1, std::memory_order_relaxed) + 1;
}

class ChainOnThreadScope
{
public:
    ChainOnThreadScope(const CConversionTask& task, uint64_t chain)
    {
        t_chainOnThread = {&task, chain};
    }
    ~ChainOnThreadScope() { t_chainOnThread = {}; }
    ChainOnThreadScope(const ChainOnThreadScope&) = delete;
    ChainOnThreadScope& operator=(const ChainOnThreadScope&) = delete;
};

// One step of the processing stage's progress (samples consumed or written): the runner's
// bound counts from the last one. Only the processing thread writes the counter.
void Moved(CConversionRun& run)
{
    std::atomic<uint64_t>& counter = run.m_run.processorProgress;
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (run.m_stageStepHook)
        run.m_stageStepHook(StageStep::Processing);
}

__attribute__((format(printf, 3, 0))) void OnSoxMessage(unsigned level, const char* filename,
                                                        const char* format, va_list args)
{
    const AudioMessageSink& sink = MessageSink();
    if (!sink && level > sox_get_globals()->verbosity)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    AudioMessage message;
    message.level = level;
    message.text = text;
    // libsox names the effect, or the source file a message comes from.
    message.origin = filename ? filename : "";
    if (const size_t slash = message.origin.find_last_of('/'); slash != std::string::npos)
        message.origin.erase(0, slash + 1);
    if (const size_t dot = message.origin.find('.'); dot != std::string::npos)
        message.origin.erase(dot);
    if (sink)
    {
        if (t_chainOnThread.task)
            message.source = t_chainOnThread.task->source;
        message.chain = t_chainOnThread.chain;
        sink(message);
    }
    else
    {
        std::fprintf(stderr, "%s: %s\n", message.origin.c_str(), text);
    }
}
} // namespace

void InitAudioProcessing()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       sox_init();
                       sox_get_globals()->output_message_handler = OnSoxMessage;
                       // libsox builds an effect's help text the first time the effect is looked
                       // up, without a lock; two chains built at once (the jobs of a batch) then
                       // write into one buffer and corrupt the heap. Looking every effect up once
                       // here, before any chain, leaves nothing to build later.
                       for (const sox_effect_fn_t* fn = sox_get_effect_fns(); fn && *fn; ++fn)
                           (*fn)();
                   });
}

void SetAudioMessageSink(AudioMessageSink sink)
{
    MessageSink() = std::move(sink);
    sox_get_globals()->output_message_handler = OnSoxMessage;
}

sox_effects_chain_t* BuildProcessingChain(const CConversionTask& task, ChainEnds* ends,
                                          std::vector<std::string>* accepted)
{
    InitAudioProcessing();

    sox_encodinginfo_t encoding{};
    encoding.encoding = SOX_ENCODING_SIGN2;
    encoding.bits_per_sample = 32;
    encoding.compression = 0;
    encoding.reverse_bytes = sox_option_no;
    encoding.reverse_nibbles = sox_option_no;
    encoding.reverse_bits = sox_option_no;
    encoding.opposite_endian = sox_false;

    sox_signalinfo_t chainSignal{};
    chainSignal.rate = static_cast<double>(task.sourceRate);
    chainSignal.channels = task.sourceChannels;
    chainSignal.precision = 32;
    chainSignal.length = SOX_UNKNOWN_LEN;
    chainSignal.mult = nullptr;
    // Never changed: the new channel count and rate come from the effects' option texts.
    const sox_signalinfo_t targetSignal = chainSignal;

    sox_effects_chain_t* chain = sox_create_effects_chain(&encoding, &encoding);
    if (!chain)
        return nullptr;

    char option[16];
    AddEffect(chain, InputHandler(), nullptr, &chainSignal, &chainSignal, accepted, ends);
    if (task.destChannels != task.sourceChannels)
    {
        std::snprintf(option, sizeof option, "%d", static_cast<int>(task.destChannels));
        AddEffect(chain, sox_find_effect("channels"), option, &chainSignal, &targetSignal,
                  accepted);
    }
    if (task.destRate != task.sourceRate)
    {
        std::snprintf(option, sizeof option, "%d", static_cast<int>(task.destRate));
        AddEffect(chain, sox_find_effect("rate"), option, &chainSignal, &targetSignal, accepted);
    }
    AddEffect(chain, sox_find_effect("lowpass"), "7000", &chainSignal, &targetSignal, accepted);
    AddEffect(chain, sox_find_effect("highpass"), "100", &chainSignal, &targetSignal, accepted);
    AddEffect(chain, OutputHandler(), nullptr, &chainSignal, &targetSignal, accepted, ends);
    return chain;
}

CProcessingChain::CProcessingChain(CConversionRun& run, CConversionTask& task)
    : m_run(run), m_task(task), m_ends{&run, &task}, m_nChain(NewChainNumber())
{
}

CProcessingChain::~CProcessingChain()
{
    // A chain that never ran (its stage did not start) is deleted here; effects speak as they
    // stop.
    if (m_pChain)
    {
        const ChainOnThreadScope speaking(m_task, m_nChain);
        sox_delete_effects_chain(m_pChain);
    }
}

bool CProcessingChain::Build()
{
    // libsox speaks while the effects start, too.
    const ChainOnThreadScope speaking(m_task, m_nChain);
    m_pChain = BuildProcessingChain(m_task, &m_ends);
    return m_pChain != nullptr;
}

int CProcessingChain::Process()
{
    ConversionRunState& run = m_run.m_run;
    const ChainOnThreadScope speaking(m_task, m_nChain);
    try
    {
        if (m_pChain)
        {
            sox_flow_effects(m_pChain, nullptr, nullptr);
            // Here, not later on the runner's thread: effects report as they stop (the samples
            // they clipped), and the stage's own scope names the task.
            sox_delete_effects_chain(m_pChain);
            m_pChain = nullptr;
        }
    }
    catch (...)
    {
        run.Stop();
        m_run.Log(LogError, "An error occurred while processing audio data");
    }
    CConversionTask::Set(m_task.processorBusy, false);
    run.samplesReady.Notify();
    return 0;
}

int InputDrain(sox_effect_t* effect, sox_sample_t* samples, size_t* count)
{
    const ChainEnds& ends = *EndsOf(effect);
    ConversionRunState& run = ends.run->m_run;
    SampleRing& ring = ends.run->DecodedRing();
    const size_t channels = effect->out_signal.channels ? effect->out_signal.channels : 1;
    size_t want = *count - *count % channels;
    while (run.IsRunning())
    {
        // The ticket, then the busy flag, are read before the ring is measured, so samples
        // written before the reader finished are never missed and no wake-up is lost.
        const uint32_t ticket = run.samplesReady.Ticket();
        const bool readerBusy = CConversionTask::Get(ends.task->readerBusy);
        if (ring.Available() >= want || !readerBusy)
        {
            const uint32_t n = ring.Read(samples, static_cast<uint32_t>(want));
            *count = n;
            Moved(*ends.run);
            return n > 0 ? SOX_SUCCESS : SOX_EOF;
        }
        run.samplesReady.WaitFor(ticket, 1);
    }
    *count = 0;
    return SOX_EOF;
}

int OutputFlow(sox_effect_t* effect, const sox_sample_t* in, sox_sample_t*, size_t* inCount,
               size_t* outCount)
{
    const ChainEnds& ends = *EndsOf(effect);
    ConversionRunState& run = ends.run->m_run;
    SampleRing& ring = ends.run->ProcessedRing();
    *outCount = 0;
    while (run.IsRunning())
    {
        if (ring.FreeSpace() >= *inCount)
        {
            const uint32_t n = ring.Write(in, static_cast<uint32_t>(*inCount));
            run.samplesReady.Notify();
            Moved(*ends.run);
            return n < *inCount ? SOX_EOF : SOX_SUCCESS;
        }
        platform::SleepMs(1);
    }
    return SOX_EOF;
}
