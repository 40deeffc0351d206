/*
 * Loads element sets three lines at a time into a map, from which findTle copies a record out by
 * exact name; parse must run first, or lookups find nothing.
 */
#include "orbit/TleReader.h"

#include <filesystem>
#include <fstream>
#include <ostream>

namespace {

// Removes trailing spaces and carriage returns.
void trimLineEnd(std::string& line) {
    const auto end = line.find_last_not_of(" \r");
    // A line of only blanks yields npos and is emptied.
    line.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

void TleReader::parse(std::ostream& console) {
    // With an error code, is_directory returns false for a missing path instead of throwing.
    std::error_code ec;
    std::ifstream in;
    if (!std::filesystem::is_directory(m_path, ec)) in.open(m_path, std::ios::binary);
    if (!in.is_open()) {
        console << "TLE file ( " << m_path << " ) open failed" << std::endl;
        return;
    }
    TleRecord record;
    // An incomplete group at the end of the file is not stored.
    while (std::getline(in, record.name) && std::getline(in, record.line1) &&
           std::getline(in, record.line2)) {
        trimLineEnd(record.name);
        trimLineEnd(record.line1);
        trimLineEnd(record.line2);
        m_records.emplace(record.name, record);  // the first entry of a name wins
    }
}

bool TleReader::findTle(const std::string& name, TleRecord& record) const {
    const auto it = m_records.find(name);
    if (it == m_records.end()) return false;
    record = it->second;
    return true;
}
