#pragma once
// Runs the drovix program from a scratch working folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace drovixtest {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::TempDir;

// Settings without map projections (quicker runs). The projection stage
// still looks the satellite up first: without a TLE file the run ends with −1.
inline const std::string kNoProjections =
    "[Program]\nAzimuthalEquidistantProjection=false\nMercatorProjection=false\nSpreadImage=false\n";

// The counter lines of a CADU input of that many frames, and the line end after them.
inline std::string caduCountLines(int frames) {
    std::string lines;
    for (int i = 1; i <= frames; ++i) lines += "Number of readed cadu: " + std::to_string(i) + "\t\t\r\n";
    return lines + "\n";
}

inline std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// drovix run from a working folder of its own, so that stray files show.
class Drovix {
public:
    // The staged program with its shipped resources.
    Drovix() : m_program(testsupport::drovixPath()) {}

    // What a copy of the program finds beside it: only the given
    // settings.ini, or no resources folder at all; or all the shipped
    // resources with the given settings.ini.
    enum class Resources { OnlySettings, Shipped };

    explicit Drovix(const std::optional<std::string>& settings, Resources resources = Resources::OnlySettings) {
        m_program = m_home.file("drovix");
        fs::copy_file(testsupport::drovixPath(), m_program);
        if (resources == Resources::Shipped)
            fs::copy(fs::path(testsupport::drovixPath()).parent_path() / "resources", m_home.path() / "resources",
                     fs::copy_options::recursive);
        if (settings) {
            fs::create_directories(m_home.path() / "resources");
            testsupport::writeText(m_home.file("resources/settings.ini"), *settings);
        }
    }

    // A limit above 0 caps the address space of the run (see testsupport::run).
    ProcessResult operator()(const std::vector<std::string>& args, rlim_t addressSpaceLimit = 0) const {
        std::string command = "cd ";
        command += quoted(m_work.path().string());
        // A hung run fails its test (status 124) instead of stalling the suite.
        command += " && timeout 60 ";
        command += quoted(m_program);
        for (const std::string& a : args) {
            command += ' ';
            command += quoted(a);
        }
        command += " </dev/null";
        ProcessResult result = testsupport::run(command, addressSpaceLimit);
        // In a sanitizer build undefined behaviour is reported without ending the run.
        if (result.err.find("runtime error:") != std::string::npos) {
            ADD_FAILURE() << "undefined behaviour in drovix:\n" << result.err;
        }
        return result;
    }

    const TempDir& work() const { return m_work; }
    std::string resourcesFolder() const { return (fs::path(m_program).parent_path() / "resources").string() + "/"; }

    std::set<std::string> workFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_work.path())) names.insert(entry.path().filename());
        return names;
    }

private:
    TempDir m_home;
    TempDir m_work;
    std::string m_program;
};

}  // namespace drovixtest
