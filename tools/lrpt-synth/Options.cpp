/*
 * Turns the command line into a SynthOptions and supplies the text that explains it.
 * parseOptions() looks each argument up in one of two tables, switches or options with a value,
 * whose handlers convert the text with the small parsers above it and store the result. Only after
 * the last argument does it fill in defaults that depend on other options and check the
 * combinations, so the order of the arguments does not matter to those steps. Bad input at any
 * stage ends in a UsageError whose message names the option or the value at fault.
 */
#include "Options.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "Picture.h"

namespace synth {

namespace {

// Empty parts are dropped, so "3,,5," yields 3 and 5, and an empty text yields an empty list.
// Callers that need at least one item must check for that themselves.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, sep))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Infinities and NaN are refused even though strtod reads them. This matters beyond arithmetic:
// NaN marks a lead-in that was not given, so no user value may look like it.
double number(const std::string& option, const std::string& value) {
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // For an empty value, end points at the terminator just as after a full parse, so emptiness
    // needs its own test. With "12k" end stops at the k, and the value is refused.
    if (value.empty() || *end != '\0' || !std::isfinite(v))
        throw UsageError(option + ": '" + value + "' is not a number");
    return v;
}

// Accepts lo and hi themselves. Base 10 is fixed, so "010" is 10 and "0x10" is refused at the x.
long integer(const std::string& option, const std::string& value, long lo, long hi) {
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') throw UsageError(option + ": '" + value + "' is not an integer");
    // A number too large for long comes back from strtol clamped to the type's limit, so it fails
    // here as long as the caller's bounds lie inside those limits.
    if (v < lo || v > hi)
        throw UsageError(option + ": " + value + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

// A preset must match the whole value, so "123" means 64, 65, 66 while "64,65" goes through the
// list parser. The order of the list is kept because it is the order in which the channels are
// sent within a line.
std::vector<int> channelList(const std::string& value) {
    static const std::map<std::string, std::vector<int>> presets = {
        {"day", {64, 65, 68}}, {"123", {64, 65, 66}}, {"456", {67, 68, 69}}, {"12", {64, 65}}};
    if (auto it = presets.find(value); it != presets.end()) return it->second;
    std::vector<int> apids;
    for (const auto& part : split(value, ',')) apids.push_back(static_cast<int>(integer("--channels", part, 64, 69)));
    // Reached by an empty value or one made of commas only, since split() then returns nothing.
    if (apids.empty()) throw UsageError("--channels: no channel given");
    return apids;
}

std::vector<PacketDrop> packetDrops(const std::string& value) {
    std::vector<PacketDrop> drops;
    for (const auto& item : split(value, ',')) {
        const auto fields = split(item, ':');
        if (fields.size() < 2 || fields.size() > 3)
            throw UsageError("--drop-packets: '" + item + "' is not LINE:APID or LINE:APID:SEGMENT");
        PacketDrop d;
        d.line = static_cast<int>(integer("--drop-packets", fields[0], 0, 1 << 20));
        d.apid = static_cast<int>(integer("--drop-packets", fields[1], 64, 70));
        if (fields.size() == 3) d.segment = static_cast<int>(integer("--drop-packets", fields[2], 0, 13));
        drops.push_back(d);
    }
    return drops;
}

}  // namespace

// Reads single indices and inclusive ranges: "3,5-7" gives 3, 5, 6 and 7. Overlaps and repeats
// collapse in the set. Several options share this parser, so its messages say "list" instead of an
// option name.
std::set<long> parseIndexList(const std::string& text) {
    std::set<long> out;
    for (const auto& item : split(text, ',')) {
        // The search starts at the second character so that a leading minus stays part of the
        // number: "-3" then reaches integer() whole and is reported as out of range. A half-open
        // range such as "3-" fails there too, on its empty second half.
        const auto dash = item.find('-', 1);
        if (dash == std::string::npos) {
            out.insert(integer("list", item, 0, 1L << 40));
        } else {
            const long a = integer("list", item.substr(0, dash), 0, 1L << 40);
            const long b = integer("list", item.substr(dash + 1), 0, 1L << 40);
            if (b < a) throw UsageError("list: range '" + item + "' runs backwards");
            for (long v = a; v <= b; ++v) out.insert(v);
        }
    }
    return out;
}

// Returns microseconds since midnight. 12:34:56.789 gives 45,240 whole seconds from hours and
// minutes, plus 56,789,000, so 45,296,789,000 in all.
int64_t parseTimeOfDay(const std::string& text) {
    int h = 0, m = 0;
    double s = 0;
    char c1 = 0, c2 = 0, rest = 0;
    // The sixth conversion exists only to catch trailing text: exactly five matches mean that
    // nothing follows the seconds. Both separators are read as characters and compared afterwards.
    if (std::sscanf(text.c_str(), "%d%c%d%c%lf%c", &h, &c1, &m, &c2, &s, &rest) != 5 || c1 != ':' || c2 != ':' ||
        h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s >= 60)
        throw UsageError("--start: '" + text + "' is not HH:MM:SS.fff");
    // The cast comes first so that the product with 1,000,000 is formed in 64 bits; a late hour
    // would overflow an int. The seconds are rounded, not truncated, because a decimal fraction
    // times 1e6 can land just below the whole number.
    return (static_cast<int64_t>(h) * 3600 + m * 60) * 1000000 + std::llround(s * 1e6);
}

// The handlers capture o by reference and live only as long as this call. When an option is
// repeated the last value normally wins, but --drop-lines inserts into its set and so adds up over
// repeats, while --drop-frames replaces the earlier list.
SynthOptions parseOptions(int argc, char** argv) {
    SynthOptions o;
    // Kept word for word and in order, before any parsing, so the record also holds options that
    // are later overridden.
    for (int i = 1; i < argc; ++i) o.arguments.emplace_back(argv[i]);

    using Handler = std::function<void(const std::string&)>;
    // Options that take a value.
    const std::map<std::string, Handler> valued = {
        {"--output", [&](const std::string& v) { o.output = v; }},
        {"--write",
         [&](const std::string& v) {
             // The list replaces the default selection instead of adding to it: "--write cadu"
             // switches the softbits and the recording off.
             o.writeCadu = o.writeSoft = o.writeWav = false;
             for (const auto& kind : split(v, ',')) {
                 if (kind == "cadu") o.writeCadu = true;
                 else if (kind == "s") o.writeSoft = true;
                 else if (kind == "wav") o.writeWav = true;
                 else throw UsageError("--write: unknown output '" + kind + "' (cadu, s, wav)");
             }
         }},
        {"--lines", [&](const std::string& v) { o.lines = static_cast<int>(integer("--lines", v, 1, 100000)); }},
        {"--channels", [&](const std::string& v) { o.apids = channelList(v); }},
        {"--pattern", [&](const std::string& v) { o.pattern = v; }},
        {"--picture", [&](const std::string& v) { o.picture = v; }},
        {"--quality", [&](const std::string& v) { o.quality = static_cast<int>(integer("--quality", v, 1, 255)); }},
        {"--seed", [&](const std::string& v) { o.seed = static_cast<uint64_t>(integer("--seed", v, 0, 1L << 62)); }},
        {"--start", [&](const std::string& v) { o.startUs = parseTimeOfDay(v); o.startText = v; }},
        {"--satellite", [&](const std::string& v) { o.satellite = static_cast<int>(integer("--satellite", v, 0, 15)); }},
        {"--day", [&](const std::string& v) { o.day = static_cast<int>(integer("--day", v, 0, 65535)); }},
        {"--pacing",
         [&](const std::string& v) {
             if (v != "real" && v != "dense") throw UsageError("--pacing: real or dense");
             // Only "real" and "dense" get this far, so anything that is not "real" means lines
             // back to back.
             o.paced = v == "real";
         }},
        {"--first-count", [&](const std::string& v) { o.firstCount = static_cast<int>(integer("--first-count", v, 0, 16383)); }},
        {"--first-frame", [&](const std::string& v) { o.firstFrameCounter = integer("--first-frame", v, 0, (1L << 24) - 1); }},
        {"--spacecraft", [&](const std::string& v) { o.spacecraftId = static_cast<int>(integer("--spacecraft", v, 0, 255)); }},
        {"--drop-lines", [&](const std::string& v) { for (long l : parseIndexList(v)) o.dropLines.insert(static_cast<int>(l)); }},
        {"--drop-packets", [&](const std::string& v) { o.dropPackets = packetDrops(v); }},
        {"--drop-frames", [&](const std::string& v) { o.dropFrames = parseIndexList(v); }},
        {"--corrupt-frames", [&](const std::string& v) { o.corruptFrames = parseIndexList(v); }},
        {"--corrupt-bytes", [&](const std::string& v) { o.corruptBytes = static_cast<int>(integer("--corrupt-bytes", v, 0, 223)); }},
        {"--preamble",
         [&](const std::string& v) {
             o.preamble = number("--preamble", v);
             if (o.preamble < 0 || o.preamble > 3600) throw UsageError("--preamble: 0..3600 seconds");
         }},
        {"--fill-frames", [&](const std::string& v) { o.fillFrames = static_cast<int>(integer("--fill-frames", v, 0, 100000)); }},
        {"--rotation", [&](const std::string& v) { o.rotation = static_cast<int>(integer("--rotation", v, 0, 7)); }},
        {"--esn0", [&](const std::string& v) { o.esn0Db = number("--esn0", v); }},
        {"--ebn0", [&](const std::string& v) { o.esn0Db = number("--ebn0", v) + 10.0 * std::log10(2.0); }},
        {"--amplitude",
         [&](const std::string& v) {
             // The range is tested after the conversion to float, so a positive value too small
             // for a float counts as 0 and is refused. The upper limit is the largest positive
             // value of a signed byte, the softbit format.
             o.amplitude = static_cast<float>(number("--amplitude", v));
             if (o.amplitude <= 0 || o.amplitude > 127) throw UsageError("--amplitude: 0 < A <= 127");
         }},
        {"--mode",
         [&](const std::string& v) {
             if (v != "qpsk" && v != "oqpsk") throw UsageError("--mode: qpsk or oqpsk");
             o.oqpsk = v == "oqpsk";
         }},
        {"--late",
         [&](const std::string& v) {
             if (v != "i" && v != "q") throw UsageError("--late: i or q");
             // Accepted in either mode, but Modulator::run() uses a delay of 0 unless OQPSK is on,
             // so for QPSK samples the choice makes no difference.
             o.quadratureLate = v == "q";
         }},
        {"--symbolrate", [&](const std::string& v) { o.symbolRate = number("--symbolrate", v); }},
        {"--samplerate", [&](const std::string& v) { o.sampleRate = number("--samplerate", v); }},
        {"--bits", [&](const std::string& v) { o.bits = static_cast<int>(integer("--bits", v, 8, 16)); }},
        {"--carrier-offset", [&](const std::string& v) { o.carrierOffsetHz = number("--carrier-offset", v); }},
        {"--carrier-phase", [&](const std::string& v) { o.carrierPhaseDeg = number("--carrier-phase", v); }},
        {"--clock-ppm", [&](const std::string& v) { o.clockPpm = number("--clock-ppm", v); }},
        {"--doppler", [&](const std::string& v) { o.dopplerHz = number("--doppler", v); }},
        {"--doppler-tca", [&](const std::string& v) { o.dopplerTca = number("--doppler-tca", v); }},
        {"--doppler-tau",
         [&](const std::string& v) {
             // With a value of 0 the modulator's curve, u over the root of u squared plus tau
             // squared, would shrink to a jump from one extreme to the other at the closest
             // approach.
             o.dopplerTau = number("--doppler-tau", v);
             if (o.dopplerTau <= 0) throw UsageError("--doppler-tau must be positive");
         }},
        {"--dc-offset", [&](const std::string& v) { o.dcOffset = number("--dc-offset", v); }},
        {"--level", [&](const std::string& v) { o.level = number("--level", v); }},
        {"--lead-in", [&](const std::string& v) { o.leadIn = number("--lead-in", v); }},
        {"--tail", [&](const std::string& v) { o.tail = number("--tail", v); }},
    };
    // Switches; an explicit value 0 or 1 may follow.
    const std::map<std::string, bool*> switches = {
        {"--diff", &o.differential},         {"--interleave", &o.interleave},
        {"--continuous-code", &o.continuousCode}, {"--full-range", &o.fullRange},
        {"--skew-pairs", &o.skewPairs},      {"--help", &o.help},
        {"-h", &o.help},
    };

    // The index moves on inside the body whenever an argument is used as a value, so each turn
    // starts at an option name. A stray word there is reported as an unknown option.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (auto s = switches.find(arg); s != switches.end()) {
            bool on = true;
            // Looks ahead without committing: the next argument is consumed only if it is exactly
            // "0" or "1". "--diff 0" switches the option off, "--diff --seed 4" leaves --seed for
            // the next turn, and "--diff 2" fails on the 2.
            if (i + 1 < argc && (std::string(argv[i + 1]) == "0" || std::string(argv[i + 1]) == "1")) on = argv[++i][0] == '1';
            *s->second = on;
            continue;
        }
        auto v = valued.find(arg);
        if (v == valued.end()) throw UsageError("unknown option '" + arg + "' (see --help)");
        if (i + 1 >= argc) throw UsageError(arg + " needs a value");
        // The next argument is taken as the value even if it begins with a dash, which is what
        // lets "--carrier-offset -500" work.
        v->second(argv[++i]);
    }
    // Leaves before the checks below, so --help works without --output. The derived defaults are
    // not filled in on this path, so the caller must not start a run with the result. Unknown
    // options and bad values have already thrown by now.
    if (o.help) return o;

    if (o.output.empty()) throw UsageError("--output DIR/NAME is required");
    // The handler accepts the whole range 8 to 16; this leaves only its two ends.
    if (o.bits != 8 && o.bits != 16) throw UsageError("--bits: 8 or 16");
    // The next defaults form a chain: the symbol rate depends on --interleave, the sample rate on
    // the symbol rate, and the lead-in on the sample rate. Moving one ahead of its source would
    // compute it from an unset value. A rate of 0 stands for "choose one", so an explicit 0 gets
    // the default as well.
    if (o.symbolRate == 0) o.symbolRate = o.interleave ? 80000 : 72000;
    if (o.symbolRate <= 0) throw UsageError("--symbolrate must be positive");
    if (o.sampleRate == 0) o.sampleRate = 2 * o.symbolRate;
    // The pulses with roll-off 0.6 occupy 1.6 times the symbol rate, 115,200 Hz at 72,000 symbols
    // per second, which fits into complex samples at twice the symbol rate.
    if (o.sampleRate < 2 * o.symbolRate) throw UsageError("--samplerate must be at least 2 samples per symbol");
    // A WAV header holds the sample rate and the bytes per second as 32-bit integers. Two 16-bit
    // components take 4 bytes per sample, hence the division by 4, applied to 8-bit output too.
    // The rate may be the derived default: a symbol rate of 72000.25 gives 144000.5 and is refused
    // here.
    if (o.sampleRate > 0xFFFFFFFFu / 4 || o.sampleRate != std::floor(o.sampleRate))
        throw UsageError("--samplerate must be a whole number of samples per second that fits a WAV header");
    if (std::isnan(o.leadIn)) {
        // The receiver's DC estimate settles over about 3 x 262 144 samples
        // of an 8-bit recording centred on 128.
        o.leadIn = o.bits == 8 ? std::ceil(3.0 * 262144.0 / o.sampleRate * 10.0) / 10.0 : 0.5;
    }
    // Has to follow the default above, because a comparison with NaN is false and an unset lead-in
    // would pass unnoticed.
    if (o.leadIn < 0 || o.tail < 0) throw UsageError("--lead-in and --tail must not be negative");
    if (o.level <= 0 || o.level > 1) throw UsageError("--level: 0 < F <= 1");
    // A picture takes precedence over a pattern, whichever came first on the command line.
    // Clearing the name leaves one source set, and a pattern name given alongside a picture is
    // never checked.
    if (!o.picture.empty() && !o.pattern.empty()) o.pattern.clear();
    if (o.picture.empty()) {
        const auto names = patternNames();
        if (std::find(names.begin(), names.end(), o.pattern) == names.end())
            throw UsageError("--pattern: unknown pattern '" + o.pattern + "'");
    }
    return o;
}

// The pattern names come from patternNames(), the list parseOptions() checks against, so a new
// pattern appears here without an edit. The defaults and ranges in the text are plain words and
// must be changed by hand together with the handlers and checks above.
std::string helpText() {
    std::string patterns;
    for (const auto& n : patternNames()) patterns += (patterns.empty() ? "" : ", ") + n;
    // The raw string is closed and reopened around the pattern list; line breaks and indentation
    // inside it are printed as they stand.
    return R"(lrpt-synth: makes LRPT recordings of a synthetic Meteor-M2 pass, for tests and demos.

Usage: lrpt-synth --output DIR/NAME [options]

Writes NAME.cadu (the corrected frames a decoder delivers), NAME.s (softbits:
two signed bytes per symbol, quadrature then in-phase), NAME.wav (IQ
recording), NAME.json (manifest: every parameter, frame count, rows, channels,
onboard times) and NAME_<apid>.pgm (the pixels a correct decoder reproduces,
before any black-line filling; 0 where nothing arrives).

Output
  --output DIR/NAME       base of the output files (DIR is created when missing)
  --write LIST            which of cadu,s,wav to write (default all three;
                          the manifest and the PGM files are always written)

Imager
  --lines N               8-row image lines (default: the picture's height, 16 for
                          patterns); a picture is cropped or repeated to fit
  --channels LIST         APIDs sent in each line, in order, 1 to 3 of 64..69
                          (default 64,65,68; presets day=64,65,68 123=64,65,66
                          456=67,68,69 12=64,65)
  --pattern NAME          built-in picture: )" +
           patterns + R"( (default clouds)
  --picture FILE          a PNG/JPEG/BMP picture instead, resized to 1568 wide;
                          its red, green, blue planes feed the 1st, 2nd, 3rd channel
  --full-range            keep pixel values 0..255 (default: mapped into 16..240)
  --quality Q             quality factor of the segments, 1..255 (default 80)
  --seed S                seed of the pattern, the noise and the filler (default 1)
  --start HH:MM:SS.fff    onboard time (UTC+3) of line 0 (default 12:00:00.000);
                          lines follow every 1.232 s
  --satellite N           satellite number in the telemetry, 0..15 (default 3)
  --day N                 day count in the segment headers (default 0)

Packets and frames
  --pacing real|dense     real: one line per 1.232 s of channel time, idle packets
                          (APID 2047) between; dense: lines back to back (default real)
  --first-count N         sequence count of the first packet, 0..16383 (default 0)
  --first-frame N         counter of the first frame, 0..16777215 (default 0)
  --spacecraft N          spacecraft id in the frame header (default 0)
  --drop-lines LIST       lines not sent at all, e.g. 3,5-7 (counts still advance)
  --drop-packets LIST     packets not sent: LINE:APID[:SEGMENT], APID 70 = telemetry
  --drop-frames LIST      image-channel frames left out of the stream (their
                          counter values are skipped; packets touching them are lost)
  --corrupt-frames LIST   image-channel frames sent with byte errors in Reed-Solomon
                          codewords 0 and 1; the CADU file and the expected pictures
                          leave them out when the errors cannot be corrected
  --corrupt-bytes N       byte errors per corrupted codeword, 0..223 (default 17;
                          up to 16 are corrected)
  --fill-frames N         a fill frame of virtual channel 63 after every N frames
  --preamble S            S seconds of fill frames before the first line, so that a
                          receiver has settled when the image data start (default 0)

Channel coding
  --diff                  differential coding (drovix: --diff 1)
  --interleave            interleaved format of the 80 000 symbol/s mode (drovix:
                          --int 1); random padding of about 9 s in front and 7 s
                          behind lets every frame come through the deinterleaver
  --continuous-code       run the encoders on from frame to frame like a transmitter
                          (default: every frame starts from the zero state, so each
                          frame begins with the exact encoded sync marker)

Softbits and signal
  --rotation K            0..7: K mod 4 quarter turns counter-clockwise, after
                          exchanging I and Q when K >= 4 (default 0)
  --skew-pairs            softbits only: delay the in-phase value of each pair by one symbol
  --esn0 DB               Es/N0 of the added Gaussian noise (default: no noise)
  --ebn0 DB               the same given as energy per channel bit (Es/N0 = Eb/N0 + 3.01 dB)
  --amplitude A           softbit magnitude before noise, 0 < A <= 127 (default 80)
  --mode qpsk|oqpsk       modulation of the WAV recording; OQPSK delays I by half a
                          symbol (default qpsk)
  --late i|q              OQPSK: the component sent half a symbol late (default i;
                          q makes the in-phase one lead)
  --symbolrate R          symbols per second (default 72000, 80000 with --interleave)
  --samplerate R          WAV samples per second, at least 2 per symbol (default 2 x R)
  --bits 8|16             WAV sample size (default 8: unsigned, centred on 128)
  --carrier-offset HZ     carrier frequency offset (default 0)
  --carrier-phase DEG     carrier phase at the first sample (default 0)
  --clock-ppm P           the recorder's sample clock runs fast by P ppm (default 0)
  --doppler HZ            a pass's Doppler on top of the carrier offset: an S-curve
                          from about +HZ through 0 at the closest approach to -HZ
                          (default 0: none)
  --doppler-tca S         closest approach S seconds after the signal's start
                          (default: the middle of the signal)
  --doppler-tau S         closest range over orbital speed, seconds: the curve is
                          steepest at the closest approach, HZ/S Hz per second
                          (default 115, a high pass)
  --dc-offset COUNTS      added to both WAV components (default 0)
  --level F               WAV rms per component as a fraction of full scale (default 0.25)
  --lead-in S             seconds of noise (silence without noise) before the signal
                          (default: 3 x 262144 samples for 8 bits, 0.5 s for 16 bits)
  --tail S                seconds of noise or silence after it (default 0.5)

  --help                  this text
)";
}

}  // namespace synth
