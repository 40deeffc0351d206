/*
 * Reads the worker's state document through pointers into its JSON tree and turns the values into
 * text for the screen. Member does the lookup and the typed accessors build on it, so an absent
 * key or a wrong type gives a default instead of an exception. The clock functions combine those
 * accessors with the zone offsets in the document. A returned JsonRef owns nothing and must not be
 * kept once the tree it points into changes.
 */
#include "core/Model.h"

#include "core/Bridge.h"
#include "core/Ipc.h"
#include "platform/Clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace skyvane {

// A key that holds a JSON null still gives a non-null pointer; the typed accessors then reject it
// by type.
JsonRef Member(JsonRef object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

std::string TextAt(JsonRef object, const char* key, const std::string& fallback) {
  JsonRef m = Member(object, key);
  return m && m->is_string() ? m->get<std::string>() : fallback;
}

// Integers and floating-point values both pass; a missing number cannot be told from a real 0.
double NumberAt(JsonRef object, const char* key) {
  JsonRef m = Member(object, key);
  return m && m->is_number() ? m->get<double>() : 0.0;
}

bool FlagAt(JsonRef object, const char* key) {
  JsonRef m = Member(object, key);
  return m && m->is_boolean() ? m->get<bool>() : false;
}

JsonRef ArrayAt(JsonRef object, const char* key) {
  JsonRef m = Member(object, key);
  return m && m->is_array() ? m : nullptr;
}

int CountOf(JsonRef array) { return array && array->is_array() ? int(array->size()) : 0; }

// CountOf is 0 for null and for non-arrays, so the range test also guards the dereference below.
JsonRef ElementAt(JsonRef array, int index) {
  if (index < 0 || index >= CountOf(array)) return nullptr;
  return &(*array)[size_t(index)];
}

const char* Tr(const char* french, const char* english) { return model.language == "en" ? english : french; }

int64_t UtcNow() { return platform::UtcSeconds(); }

// Copies the mask and replaces the known tokens. For "%dd/" the lambda moves p by two, onto the
// last "d", and the loop's own step then reaches "/".
std::string FormatInstant(int64_t seconds, const char* mask) {
  time_t t = time_t(seconds);
  tm parts{};
  gmtime_r(&t, &parts);
  std::string out;
  char buffer[16];
  for (const char* p = mask; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    std::string_view rest(p + 1);
    auto token = [&](std::string_view name, int value, int width) {
      if (rest.substr(0, name.size()) != name) return false;
      snprintf(buffer, sizeof buffer, "%0*d", width, value);
      out += buffer;
      p += name.size();
      return true;
    };
    if (token("yyyy", parts.tm_year + 1900, 4) || token("dd", parts.tm_mday, 2) || token("mm", parts.tm_mon + 1, 2) ||
        token("hh", parts.tm_hour, 2) || token("ii", parts.tm_min, 2) || token("ss", parts.tm_sec, 2))
      continue;
    // An unknown token keeps its "%", and the letters after it are copied as plain text by the
    // next rounds.
    out += '%';
  }
  return out;
}

// Zero stands for "no instant". Otherwise the offset is added first and the sum is formatted as if
// it were UTC: t = 1000 with an offset of 3600 gives 4600, shown as 01:16:40.
std::string StationClock(int64_t t, bool withDate) {
  if (t == 0) return Tr("Non disponible", "Unavailable");
  int64_t local = t;
  if (!FlagAt(bridge.config, ipc::config::kUseUtc)) {
    JsonRef offsets = Member(bridge.root(), ipc::state::kTimeOffsets);
    JsonRef listed = Member(offsets, std::to_string(t).c_str());
    if (listed && listed->is_number())
      local = t + RoundToInteger(listed->get<double>());
    else
      local = t + RoundToInteger(NumberAt(bridge.root(), ipc::state::kTimezoneOffset));
  }
  return FormatInstant(local, withDate ? "%dd/%mm %hh:%ii:%ss" : "%hh:%ii:%ss");
}

std::string StationZone() {
  JsonRef config = bridge.config;
  return FlagAt(config, ipc::config::kUseUtc) ? "UTC" : TextAt(config, ipc::config::kTimezone);
}

std::string StationTime(int64_t t, bool withDate) {
  // Tested here as well as in StationClock, so that no zone name follows "Unavailable".
  if (t == 0) return Tr("Non disponible", "Unavailable");
  return StationClock(t, withDate) + " " + StationZone();
}

// Negative durations show as zero, and hours are not wrapped into days: 3725 gives 01:02:05 and
// 360000 gives 100:00:00.
std::string Duration(int64_t s) {
  if (s < 0) s = 0;
  char buffer[48];
  snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", (long long)(s / 3600), (long long)(s % 3600 / 60),
           (long long)(s % 60));
  return buffer;
}

// Halves go away from zero (2.5 to 3, -2.5 to -3); NaN and infinities become 0.
long long RoundToInteger(double value) {
  if (!std::isfinite(value)) return 0;
  return std::llround(value);
}

// A value such as -0.04 with one decimal prints as "-0.0"; having no digit but zero, it loses its
// sign, while "-0.5" keeps it.
std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string s = buffer;
  // Keep the operator from seeing "-0.0".
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string Integer(double value) { return std::to_string(RoundToInteger(value)); }

double LeadingNumber(const std::string& text) {
  // strtod accepts more than a plain decimal (hex, exponents, inf): cut the
  // text to its longest [+-]digits[.digits] prefix first.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && isdigit((unsigned char)text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isdigit((unsigned char)text[i])) ++i, ++digits;
  }
  // The count covers both sides of the point, so "-" and "." give 0 while "-.5x" gives -0.5 and
  // "1e3" gives 1.
  if (digits == 0) return 0;
  return strtod(text.substr(0, i).c_str(), nullptr);
}

void Notice(const std::string& text) {
  model.notice = text;
  model.noticeMs = platform::MonotonicMs();
}

// Linear search; the first match wins and passes whose id is not text are skipped.
JsonRef FindPass(const std::string& id) {
  JsonRef passes = ArrayAt(bridge.root(), ipc::state::kPasses);
  for (int i = 0; i < CountOf(passes); ++i) {
    JsonRef p = ElementAt(passes, i);
    JsonRef pid = Member(p, ipc::pass::kId);
    if (pid && pid->is_string() && pid->get<std::string>() == id) return p;
  }
  return nullptr;
}

JsonRef FindCatalogEntry(double norad) {
  JsonRef catalog = ArrayAt(bridge.root(), ipc::state::kCatalog);
  for (int i = 0; i < CountOf(catalog); ++i) {
    JsonRef e = ElementAt(catalog, i);
    JsonRef n = Member(e, ipc::catalog_entry::kNorad);
    if (n && n->is_number() && n->get<double>() == norad) return e;
  }
  return nullptr;
}

}  // namespace skyvane
