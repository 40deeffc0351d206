#include "dsp/Demodulator.h"

#include <cmath>
#include <deque>
#include <exception>
#include <iomanip>
#include <optional>
#include <iostream>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dsp/Agc.h"
#include "dsp/BlockQueue.h"
#include "dsp/CarrierEstimator.h"
#include "dsp/Filter.h"
#include "dsp/MeteorCostas.h"
#include "dsp/QuadratureDelay.h"
#include "dsp/SymbolSync.h"

// One block on its way through the chain, with the values its progress line
// shows, taken when the block passed the stage that owns them.
struct Demodulator::Block {
    std::vector<std::complex<float>> samples;
    size_t count = 0;  // samples in this block; 0 marks the end of the source
    uint32_t samplesRead = 0;
    dsp::CarrierEstimator::Estimate carrier;  // of the signal around this block
    float loopFrequency = 0.0f;
    float lockDetector = 0.0f;
    bool locked = false;
    bool hasLocked = false;  // the symbol gate, as the carrier stage left it
    std::vector<std::complex<float>> symbols;  // those that passed the gate
    uint64_t outputBytes = 0;  // the output counter after this block
};

namespace {

constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;

// Blocks in flight between the threads of the pipelined run (about 8 MB),
// and how many a stage hands on at once at most.
constexpr size_t BlocksInFlight = 64;
constexpr size_t HandOverBatch = 16;

// Carrier acquisition: the estimate for a block comes from the signal half a
// second either side of it, from one block in about every 0.1 s.
constexpr float AcquisitionHalfWindowSeconds = 0.5f;
constexpr float AcquisitionSpacingSeconds = 0.1f;
// The loop is retuned to the estimate when its frequency, averaged over a
// few blocks, strays further than this from it: a false lock, a lock lost,
// or no lock yet. Far beyond the loop's jitter when locked, well within
// what its narrow bandwidth pulls in at once.
constexpr float RetuneThresholdHz = 40.0f;
constexpr float FrequencyAveragingWeight = 0.25f;  // of each block's end frequency

size_t blocksIn(float seconds, float sampleRate) {
    return static_cast<size_t>(std::lround(seconds * sampleRate / static_cast<float>(Demodulator::BlockSize)));
}

// Recordings with fewer samples per symbol are taken to a rate that has
// this many or more by the matched filter: the symbol synchroniser's
// 8-tap interpolator bends the upper part of the signal's band near the
// Nyquist frequency, and the carrier loop's lock detector, an average of
// its error over every sample, reads the signal as not locked at 2 samples
// per symbol down to Es/N0 3 dB, holding the loop wide.
constexpr float MinSamplesPerSymbol = 3.0f;

size_t interpolationFor(float sps) {
    return sps >= MinSamplesPerSymbol ? 1 : static_cast<size_t>(std::ceil(MinSamplesPerSymbol / sps));
}

}  // namespace

// The stages of the chain and their state. Each stage keeps its state to
// itself, so running the stages on separate threads, block after block in
// order, gives exactly what running them one after the other gives.
struct Demodulator::Chain {
    // recordingRate and recordingSps: of the source; the chain runs from the
    // matched filter's output on at `interpolation` times the rate.
    Chain(const Demodulator& d, float recordingRate, float recordingSps, size_t interpolation, uint32_t totalSamples)
        : Chain(d, recordingRate, recordingRate * static_cast<float>(interpolation),
                recordingSps * static_cast<float>(interpolation), interpolation, totalSamples) {}
    Chain(const Demodulator& d, float recordingRate, float sampleRate, float sps, size_t interpolation,
          uint32_t totalSamples)
        : sampleRate(sampleRate),
          totalSamples(totalSamples),
          waitForLock(d.m_waitForLock),
          rrc(d.m_rrcFilterOrder, RollOff, sps / static_cast<float>(interpolation), interpolation),
          // The acquisition's window and spacing in blocks of the recording.
          acquisition(sampleRate, MaxCarrierOffsetHz,
                      std::max<size_t>(blocksIn(AcquisitionHalfWindowSeconds, recordingRate), 1),
                      blocksIn(AcquisitionSpacingSeconds, recordingRate)),
          retuneThreshold(TwoPi * RetuneThresholdHz / sampleRate),
          costas(d.m_costasBandwidth * TwoPi / d.m_symbolRate, TwoPi * MaxCarrierOffsetHz / sampleRate, d.m_oqpsk,
                 d.m_brokenM2),
          // OQPSK: the loop's one-sample delay of the quadrature realigns
          // the pair at 2 samples per symbol; beyond, the rest of half a
          // symbol follows it.
          realign(d.m_oqpsk ? sps / 2.0f - 1.0f : 0.0f),
          sync(sps) {}

    // Blocks the acquisition stage holds at most.
    size_t acquisitionDelay() const { return acquisition.lookahead() + 1; }

    // Reads the next block; false at the end of the source.
    bool read(dsp::IQSource& source, Block& block) {
        block.count = source.read(block.samples.data(), BlockSize);
        block.samplesRead = source.samplesRead();
        if (block.count == 0) {
            return false;
        }
        agc.process(block.samples.data(), block.samples.data(), block.count);
        return true;
    }

    void filter(Block& block) {
        if (block.count > 0) {
            block.count = filter(block.samples, block.count);
        }
    }

    // The matched filter over the first `count` samples, in place; returns
    // how many samples it made of them.
    size_t filter(std::vector<std::complex<float>>& samples, size_t count) {
        if (rrc.factor() == 1) {
            rrc.process(samples.data(), samples.data(), count);
            return count;
        }
        interpolated.resize(samples.size());
        rrc.process(samples.data(), interpolated.data(), count);
        std::swap(samples, interpolated);
        return count * rrc.factor();
    }

    // Adds the filtered block to the carrier estimator's window and holds it
    // until its estimate is final; passes on, in order, each block whose
    // estimate is (all of them at the end, then the end marker).
    template <typename Pass>
    void acquire(Block* block, Pass&& pass) {
        const bool end = block->count == 0;
        if (!end) {
            acquisition.add(block->samples.data(), block->count);
            held.push_back(block);
        }
        while (!held.empty() && (end || held.size() > acquisition.lookahead())) {
            Block* ready = held.front();
            held.pop_front();
            ready->carrier = acquisition.next();
            pass(ready);
        }
        if (end) {
            pass(block);
        }
    }

    // Retunes the loop to the block's carrier estimate when the loop's
    // averaged frequency has strayed from it; the loop's own arithmetic
    // then locks and tracks from there.
    void steer(const dsp::CarrierEstimator::Estimate& estimate) {
        if (estimate.found && std::fabs(estimate.frequency - averageFrequency) > retuneThreshold) {
            costas.setFrequency(estimate.frequency);
            averageFrequency = costas.frequency();
        }
    }

    void recoverCarrier(Block& block) {
        if (block.count == 0) {
            return;
        }
        steer(block.carrier);
        costas.processBlock(block.samples.data(), block.samples.data(), block.count);
        averageFrequency += (costas.frequency() - averageFrequency) * FrequencyAveragingWeight;
        block.loopFrequency = costas.frequency();
        block.lockDetector = costas.lockDetector();
        block.locked = costas.isLocked();
        block.hasLocked = costas.hasLocked();
    }

    // Interpolates the block's symbols; keeps those that pass the lock gate.
    // The output counter grows by 2 bytes per symbol either way.
    void synchronise(Block& block) {
        block.symbols.clear();
        if (block.count == 0) {
            return;
        }
        const bool open = !waitForLock || block.hasLocked;
        realign.process(block.samples.data(), block.count);
        sync.process(block.samples.data(), block.count, [&](const std::complex<float>& symbol) {
            if (open) {
                block.symbols.push_back(symbol);
            }
            outputBytes += 2;
        });
        block.outputBytes = outputBytes;
    }

    // Hands the block's symbols to the callback, then prints its progress line.
    void deliver(const Block& block, const SymbolCallback& onSymbol, std::ostream& console) const {
        for (const std::complex<float>& symbol : block.symbols) {
            onSymbol(symbol, 0.0f);
        }
        printProgress(block, console);
    }

    void printProgress(const Block& block, std::ostream& out) const {
        const double progress =
            totalSamples > 0 ? static_cast<double>(block.samplesRead) / totalSamples * 100.0 : 0.0;
        out << std::fixed << std::setprecision(2) << " Carrier: " << block.loopFrequency / TwoPi * sampleRate
            << "Hz\t Lock detector: " << block.lockDetector << "\t isLocked: " << (block.locked ? 1 : 0)
            << "\t OutputSize: " << static_cast<double>(block.outputBytes) / 1048576.0 << "Mb Progress: " << progress
            << "% \t\t\r" << std::flush;
    }

    // Each thread's state on cache lines of its own.
    float sampleRate;
    uint32_t totalSamples;
    bool waitForLock;
    alignas(64) Agc agc;
    alignas(64) dsp::InterpolatingRRCFilter rrc;
    std::vector<std::complex<float>> interpolated;  // the filter's output, swapped into the block
    alignas(64) dsp::CarrierEstimator acquisition;
    std::deque<Block*> held;  // by the acquisition, oldest first
    alignas(64) float retuneThreshold;
    float averageFrequency = 0.0f;  // of the loop, over the last blocks
    dsp::MeteorCostas costas;
    alignas(64) dsp::QuadratureDelay realign;
    SymbolSync sync;
    uint64_t outputBytes = 0;
};

Demodulator::Demodulator(bool oqpsk, float symbolRate, float costasBandwidth, uint16_t rrcFilterOrder,
                         bool waitForLock, bool brokenM2)
    : m_oqpsk(oqpsk),
      m_symbolRate(symbolRate),
      m_costasBandwidth(costasBandwidth),
      m_rrcFilterOrder(rrcFilterOrder),
      m_waitForLock(waitForLock),
      m_brokenM2(brokenM2),
      m_console(&std::cout),
      m_pipelined(std::thread::hardware_concurrency() > 1) {}

void Demodulator::run(dsp::IQSource& source, const SymbolCallback& onSymbol) {
    std::ostream& out = *m_console;
    const float recordingRate = static_cast<float>(source.sampleRate());
    const float sps = recordingRate / m_symbolRate;
    if (!std::isfinite(sps) || !(sps >= 1.0f)) {
        throw std::runtime_error("Sample rate too low for the symbol rate, demodulating aborted");
    }
    const size_t interpolation = interpolationFor(sps);
    Chain chain(*this, recordingRate, sps, interpolation, source.totalSamples());

    if (source.bitsPerSample() == 8) {
        // Unsigned 8-bit samples centre on 128: the DC average starts there,
        // not at 0, so that no start-up transient of the offset reaches the
        // carrier loop.
        chain.agc.presetMean({128.0f, 128.0f});
    }

    std::vector<Block> blocks;
    try {
        blocks.resize((m_pipelined ? BlocksInFlight : 1) + chain.acquisitionDelay());
        for (Block& b : blocks) {
            b.samples.resize(interpolation * std::max<size_t>(BlockSize, m_rrcFilterOrder));
            b.symbols.reserve(BlockSize + BlockSize / 32);  // sps ≥ 1, timing within ±1%
        }
    } catch (const std::bad_alloc&) {
        out << "MeteorDecoder memory allocation is failed, skipping process" << std::endl;
        return;
    }

    // Priming: fill the filter's delay line, discard what comes out.
    std::complex<float>* priming = blocks[0].samples.data();
    const size_t primed = source.read(priming, m_rrcFilterOrder);
    chain.agc.process(priming, priming, primed);
    chain.filter(blocks[0].samples, primed);

    if (m_pipelined) {
        runPipelined(chain, blocks, source, onSymbol);
    } else {
        std::vector<Block*> free;
        for (Block& b : blocks) {
            free.push_back(&b);
        }
        bool more = true;
        while (more) {
            Block* block = free.back();
            free.pop_back();
            more = chain.read(source, *block);
            chain.filter(*block);
            chain.acquire(block, [&](Block* ready) {
                chain.recoverCarrier(*ready);
                chain.synchronise(*ready);
                if (ready->count > 0) {
                    chain.deliver(*ready, onSymbol, out);
                }
                free.push_back(ready);
            });
        }
    }
    out << std::endl;
}

// Reading with gain control, filtering with carrier acquisition, the
// carrier loop and symbol synchronisation each run on a thread of their
// own; the callback and the progress lines stay on the calling thread.
// Blocks go round in order through five queues.
void Demodulator::runPipelined(Chain& chain, std::vector<Block>& blocks, dsp::IQSource& source,
                               const SymbolCallback& onSymbol) {
    using Queue = dsp::BlockQueue<Block*>;
    Queue free;
    Queue read;
    Queue acquired;
    Queue derotated;
    Queue synchronised;
    for (Block& b : blocks) {
        free.push(&b);
    }
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto cancelAll = [&] {
        for (Queue* q : {&free, &read, &acquired, &derotated, &synchronised}) {
            q->cancel();
        }
    };
    // Each stage takes blocks from one queue and passes them on to the next,
    // the end marker included (work(block, pass) calls pass for each block
    // it hands on, in order: the acquisition holds some back); a failing
    // stage records its error and stops the others.
    //
    // Finished blocks are handed on in batches while more input is waiting:
    // waking a sleeping thread costs a system call (and, in a virtual
    // machine, much more), which would otherwise be paid for every block by
    // the slowest stage, the carrier loop.
    auto stage = [&](Queue& in, Queue& out, auto work) {
        return std::jthread([&, work]() mutable {
            try {
                std::vector<Block*> done;
                done.reserve(HandOverBatch);
                auto handOver = [&] {
                    out.pushAll(done);  // from here on the blocks are the next stage's
                    done.clear();
                };
                bool end = false;
                auto pass = [&](Block* b) {
                    done.push_back(b);
                    end = b->count == 0;
                    if (end || done.size() == HandOverBatch) {
                        handOver();
                    }
                };
                while (!end) {
                    std::optional<Block*> b = in.tryPop();
                    if (!b) {
                        handOver();
                        if (!(b = in.pop())) {
                            return;
                        }
                    }
                    work(*b, pass);
                }
            } catch (...) {
                {
                    std::lock_guard lock(failureMutex);
                    failure = std::current_exception();
                }
                cancelAll();
            }
        });
    };
    // Destroyed in reverse order: the queues are cancelled before the threads
    // are joined, however this function is left.
    std::jthread threads[4];
    struct CancelOnExit {
        decltype(cancelAll)& cancel;
        ~CancelOnExit() { cancel(); }
    } cancelOnExit{cancelAll};

    // The simple stages hand on each block as soon as it is done.
    auto each = [](auto step) {
        return [step](Block* b, auto& pass) {
            step(*b);
            pass(b);
        };
    };
    threads[0] = stage(free, read, each([&](Block& b) { chain.read(source, b); }));
    threads[1] = stage(read, acquired, [&](Block* b, auto& pass) {
        chain.filter(*b);
        chain.acquire(b, pass);
    });
    threads[2] = stage(acquired, derotated, each([&](Block& b) { chain.recoverCarrier(b); }));
    threads[3] = stage(derotated, synchronised, each([&](Block& b) { chain.synchronise(b); }));
    while (std::optional<Block*> b = synchronised.pop()) {
        if ((*b)->count == 0) {
            break;
        }
        chain.deliver(**b, onSymbol, *m_console);
        free.push(*b);
    }
    std::lock_guard lock(failureMutex);
    if (failure) {
        std::rethrow_exception(failure);
    }
}
