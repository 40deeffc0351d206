#pragma once
// The two-line element file: groups of three lines (name, line 1, line 2),
// kept in a table keyed by name.

#include <map>
#include <ostream>
#include <string>

struct TleRecord {
    std::string name;
    std::string line1;
    std::string line2;
};

class TleReader {
public:
    explicit TleReader(std::string path) : m_path(std::move(path)) {}

    // Reads the whole file. An unreadable file prints one line to the
    // console and leaves the table empty.
    void parse(std::ostream& console);

    // True, with `record` filled, when the table holds exactly this name.
    bool findTle(const std::string& name, TleRecord& record) const;

    const std::map<std::string, TleRecord>& records() const { return m_records; }

private:
    std::string m_path;
    std::map<std::string, TleRecord> m_records;
};
