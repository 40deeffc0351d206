/*
 * Turns the argument list into a table of text values and answers each option from it. parse fills
 * the table once, without checking keys against the option table, which serves the help text
 * alone. The accessors look their keys up and convert the text on each call, so before parse they
 * return their defaults. Where an option has two spellings, firstOf or lastOf decides which one
 * wins, and the choice differs between options.
 */
#include "frontend/CommandLine.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "frontend/NumberPrefix.h"

namespace frontend {

const std::vector<OptionDescriptor>& optionTable() {
    // Built on the first call and kept, so the returned reference stays valid while the program
    // runs.
    static const std::vector<OptionDescriptor> table = {
        {"--help", "-h", "Print help"},
        {"--tle", "-t", "TLE file required for pass calculation"},
        {"--input", "-i", "Input S file containing softbits"},
        {"--output", "-o", "Output folder where generated files will be placed"},
        {"--date", "-d", "Specify pass date, format should be dd-mm-yyyy"},
        {"--format", "-f", "Output image format (bmp, jpg)"},
        {"--symbolrate", "-s", "Set symbol rate for demodulator"},
        {"--mode", "-m", "Set demodulator mode to qpsk or oqpsk"},
        {"--diff", "-diff", "Use differential decoding (Maybe required for newer satellites)"},
        {"--int", "-int", "Deinterleave (Maybe required for newer satellites)"},
        {"--brokenM2", "-b", "Broken M2 modulation"},
        {"--compmaxage", "-c", "Maximum image age in hours for creating composite image"},
        {"--satellite", "-sat", "Name of the satellite settings in settings.ini file"},
    };
    return table;
}

std::string helpText() {
    constexpr int kMajor = 2, kMinor = 6, kPatch = 5;
    std::string text = "Drovix Version " + std::to_string(kMajor) + "." + std::to_string(kMinor) + "." +
                       std::to_string(kPatch) + "\n";
    for (const OptionDescriptor& option : optionTable()) {
        text += option.shortName + "\t" + option.longName + "\t" + option.help + "\n";
    }
    return text;
}

void CommandLine::parse(int argc, const char* const* argv) {
    // Checked before the table is cleared, so a call that throws leaves the earlier arguments in
    // place.
    if (argc < 2) {
        throw std::runtime_error("Invalid number or arguments, at least one argument shall be provided!");
    }
    m_arguments.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 < argc) {
            const std::string next = argv[i + 1];
            // The next word decides: "-i a.s --diff -o out" gives -i = a.s, --diff = true and -o =
            // out. A value that itself begins with a dash, such as -5, is therefore taken as the
            // next key.
            if (next.starts_with("-")) {
                m_arguments.emplace(argument, "true");  // a switch without value
            } else {
                m_arguments.emplace(argument, next);
                ++i;
            }
        } else if (argument.starts_with("-")) {
            m_arguments.emplace(argument, "true");
        } else {
            // emplace does not replace, so an -o given earlier keeps its value.
            m_arguments.emplace("-o", argument);  // a trailing bare word is the output folder
        }
    }
}

const std::string* CommandLine::find(const std::string& key) const {
    const auto it = m_arguments.find(key);
    // The pointer leads into the table and is valid until the next parse clears it.
    return it == m_arguments.end() ? nullptr : &it->second;
}

std::string CommandLine::firstOf(const std::string& key, const std::string& alias,
                                 const std::string& fallback) const {
    if (const std::string* v = find(key)) return *v;
    if (const std::string* v = find(alias)) return *v;
    return fallback;
}

std::string CommandLine::lastOf(const std::string& key, const std::string& override,
                                const std::string& fallback) const {
    // Looked up in reverse order, because the last replacement wins: with -f jpg and --format bmp,
    // imageFormat returns bmp.
    if (const std::string* v = find(override)) return *v;
    if (const std::string* v = find(key)) return *v;
    return fallback;
}

bool CommandLine::switchOn(const std::string& key, const std::string& override) const {
    // The value decides, not the mere presence of the key: an explicit 0 leaves the switch off,
    // just like the fallback.
    return leadingInteger(lastOf(key, override, "0")) > 0;
}

bool CommandLine::isHelpRequested() const { return find("-h") != nullptr || find("--help") != nullptr; }

std::string CommandLine::satelliteName() const { return firstOf("-sat", "--satellite", ""); }
std::string CommandLine::inputPath() const { return firstOf("-i", "--input", ""); }
std::string CommandLine::tlePath() const { return firstOf("-t", "--tle", ""); }

std::string CommandLine::outputFolder() const {
    std::string folder = lastOf("-o", "--output", "./");
    // Handled before the slash is added, since an empty value would otherwise become "/", the root
    // folder.
    if (folder.empty()) {
        return "./";
    }
    if (!folder.ends_with("/")) {
        folder += "/";
    }
    return folder;
}

std::string CommandLine::imageFormat() const { return lastOf("-f", "--format", "bmp"); }
std::string CommandLine::mode() const { return lastOf("-m", "--mode", "qpsk"); }

float CommandLine::symbolRate() const {
    const double rate = leadingNumber(lastOf("-s", "--symbolrate", "72000"));
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Compared in double, before narrowing: 1e39 returns infinity and -1e39 minus infinity, while
    // a NaN compares false and goes through the cast.
    if (std::fabs(rate) > std::numeric_limits<float>::max()) {
        return rate > 0 ? kInfinity : -kInfinity;  // beyond float: no narrowing overflow
    }
    return static_cast<float>(rate);
}

// The single-dash spelling wins for this option and the next, so "--diff 1 -diff 0" is off;
// brokenM2 instead lets --brokenM2 override -b.
bool CommandLine::differential() const { return switchOn("--diff", "-diff"); }
bool CommandLine::deinterleave() const { return switchOn("--int", "-int"); }
bool CommandLine::brokenM2() const { return switchOn("-b", "--brokenM2"); }

int CommandLine::compositeMaxAge() const { return leadingInteger(firstOf("-c", "--compmaxage", "6")); }

std::string CommandLine::passDateText() const { return lastOf("-d", "--date", ""); }

}  // namespace frontend
