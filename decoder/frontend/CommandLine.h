#pragma once
// The command-line half of the decoder settings: the argument table and the
// accessors of every option, each with its own default, alias and precedence.

#include <map>
#include <string>
#include <vector>

namespace frontend {

struct OptionDescriptor {
    std::string longName;
    std::string shortName;
    std::string help;
};

// The options in the order of the help text.
const std::vector<OptionDescriptor>& optionTable();

// "Drovix Version 2.6.5", then one line per option: short name, tab, long
// name, tab, help text.
std::string helpText();

class CommandLine {
public:
    using ArgumentTable = std::map<std::string, std::string>;

    // Pairs the arguments after the program name into keys and values; the
    // first occurrence of a key wins. Throws std::runtime_error without any argument.
    void parse(int argc, const char* const* argv);

    const ArgumentTable& arguments() const { return m_arguments; }
    bool isHelpRequested() const;

    std::string satelliteName() const;
    std::string inputPath() const;
    std::string tlePath() const;
    std::string outputFolder() const;  // always ends in "/"
    std::string imageFormat() const;
    std::string mode() const;
    float symbolRate() const;
    bool differential() const;
    bool deinterleave() const;
    bool brokenM2() const;
    int compositeMaxAge() const;
    // The value of "--date", else of "-d", else empty.
    std::string passDateText() const;

private:
    const std::string* find(const std::string& key) const;
    // The value of the first key present, else the fallback.
    std::string firstOf(const std::string& key, const std::string& alias, const std::string& fallback) const;
    // The fallback, replaced by key when present, replaced again by override when present.
    std::string lastOf(const std::string& key, const std::string& override, const std::string& fallback) const;
    bool switchOn(const std::string& key, const std::string& override) const;

    ArgumentTable m_arguments;
};

}  // namespace frontend
