#pragma once
// Small helpers shared by the decoder tests: scratch folders, files and
// running a program with its output captured.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("skyvane-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

struct ProcessResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
    long peakRssKb = 0;  // the largest resident set of the command's processes
};

// Runs a shell command line (built by the test, never from outside input)
// with standard output and standard error captured in files. A limit above
// 0 caps the address space of every process of the command, so that a run
// gone wrong fails instead of taking the machine's memory.
inline ProcessResult run(const std::string& commandLine, rlim_t addressSpaceLimit = 0) {
    TempDir capture;
    const std::string outPath = capture.file("out");
    const std::string errPath = capture.file("err");
    const std::string full = commandLine + " >'" + outPath + "' 2>'" + errPath + "'";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (addressSpaceLimit > 0) {
            const rlimit limit{addressSpaceLimit, addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ProcessResult r;
    int raw = 0;
    rusage usage{};
    // The usage of the shell includes that of the processes it waited for.
    if (child > 0 && ::wait4(child, &raw, 0, &usage) == child) {
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.peakRssKb = usage.ru_maxrss;
    }
    r.out = readText(outPath);
    r.err = readText(errPath);
    return r;
}

// Programs of the build tree.
inline std::string drovixPath() { return std::string(SKYVANE_STAGE_DIR) + "/drovix"; }
inline std::string synthPath() { return std::string(SKYVANE_BINARY_DIR) + "/tools/lrpt-synth"; }

}  // namespace testsupport
