#pragma once
// Tolerant reading of the state document, the French/English text choice,
// station time, durations, the notice line and two lookups.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace skyvane {

using Json = nlohmann::json;
// "none" is nullptr: every accessor accepts it and answers a default.
using JsonRef = const Json*;

JsonRef Member(JsonRef object, const char* key);
std::string TextAt(JsonRef object, const char* key, const std::string& fallback = "");
double NumberAt(JsonRef object, const char* key);
bool FlagAt(JsonRef object, const char* key);
JsonRef ArrayAt(JsonRef object, const char* key);
int CountOf(JsonRef array);
JsonRef ElementAt(JsonRef array, int index);

struct ModelState {
  std::string language = "fr";
  std::string notice;
  int64_t noticeMs = 0;
};
extern ModelState& model;  // in the station context, app/Station.h

// The English text when the language is exactly "en", else the French one.
const char* Tr(const char* french, const char* english);

int64_t UtcNow();
// An instant in the station's zone (or UTC when the operator chose it),
// followed by that zone's name.
std::string StationTime(int64_t utcSeconds, bool withDate);
// The same instant without the zone's name, and the zone's name alone.
std::string StationClock(int64_t utcSeconds, bool withDate);
std::string StationZone();
std::string Duration(int64_t seconds);
inline double MinOf(double a, double b) { return a < b ? a : b; }
inline double MaxOf(double a, double b) { return a > b ? a : b; }

// Number formatting: fixed-point with exactly `decimals` digits and "." as
// separator; integers are rounded to nearest.
std::string Fixed(double value, int decimals);
std::string Integer(double value);
long long RoundToInteger(double value);
// The longest valid decimal prefix of text, 0 when there is none.
double LeadingNumber(const std::string& text);
// "%dd/%mm/%yyyy  %hh:%ii:%ss"-style formatting of a UTC instant with no
// zone conversion: tokens dd, mm, yyyy, hh, ii, ss after a "%".
std::string FormatInstant(int64_t seconds, const char* mask);

void Notice(const std::string& text);

JsonRef FindPass(const std::string& id);
JsonRef FindCatalogEntry(double norad);

}  // namespace skyvane
