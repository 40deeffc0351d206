/*
 * Checks how values are read from the state document and turned into text: typed lookups, the
 * choice between French and English, and the formatting of times, durations and numbers. The
 * accessors accept null and answer a missing or wrongly typed value with a default, so lookups can
 * be chained without checks. Tests of passes, catalog entries and station time first load a
 * document with LoadState, and their instants are fixed numbers.
 */
#include "tests/StationTestSupport.h"

namespace skyvane::testing {
namespace {

class ModelTest : public StationTest {};

TEST_F(ModelTest, AccessorsNeverConvertBetweenTypes) {
  Json o = {{"text", "abc"}, {"number", 5}, {"fraction", 2.5}, {"flag", true}, {"list", {1, 2}},
            {"one", 1}, {"numeric_text", "7"}, {"null", nullptr}};
  EXPECT_EQ(TextAt(&o, "text", "d"), "abc");
  // A wrong type and a missing key give the same default, so the caller cannot tell them apart.
  EXPECT_EQ(TextAt(&o, "number", "d"), "d");
  EXPECT_EQ(TextAt(&o, "missing", "d"), "d");
  EXPECT_EQ(NumberAt(&o, "number"), 5.0);
  EXPECT_EQ(NumberAt(&o, "fraction"), 2.5);
  // Text is not parsed here, even when it holds only digits; LeadingNumber is the function that
  // does that.
  EXPECT_EQ(NumberAt(&o, "numeric_text"), 0.0);
  EXPECT_EQ(NumberAt(&o, "flag"), 0.0);
  EXPECT_TRUE(FlagAt(&o, "flag"));
  EXPECT_FALSE(FlagAt(&o, "one"));  // 0/1 numbers are not booleans
  EXPECT_FALSE(FlagAt(&o, "null"));
  EXPECT_EQ(ArrayAt(&o, "text"), nullptr);
  EXPECT_EQ(CountOf(ArrayAt(&o, "list")), 2);
  EXPECT_EQ(Member(&o, "TEXT"), nullptr);  // keys are case-sensitive

  Json notAnObject = Json::array({1, 2});
  EXPECT_EQ(Member(&notAnObject, "text"), nullptr);
  EXPECT_EQ(TextAt(nullptr, "text", "d"), "d");
  EXPECT_EQ(NumberAt(nullptr, "x"), 0.0);
}

TEST_F(ModelTest, ElementAtChecksBothEnds) {
  Json list = {10, 20, 30};
  EXPECT_EQ(CountOf(nullptr), 0);
  EXPECT_EQ(ElementAt(&list, -1), nullptr);
  EXPECT_EQ(ElementAt(&list, 3), nullptr);
  ASSERT_NE(ElementAt(&list, 2), nullptr);
  EXPECT_EQ(*ElementAt(&list, 2), 30);
  EXPECT_EQ(ElementAt(nullptr, 0), nullptr);
  // Only arrays are counted: the object has one member and still gives 0.
  Json object = {{"a", 1}};
  EXPECT_EQ(CountOf(&object), 0);
}

TEST_F(ModelTest, EnglishOnlyForExactlyEn) {
  struct Case {
    const char* language;
    const char* expected;
  } cases[] = {{"en", "Close"}, {"fr", "Fermer"}, {"EN", "Fermer"}, {"", "Fermer"}, {"de", "Fermer"}};
  // The comparison is exact, so "EN", an empty language and an unknown one all get the French
  // text.
  for (const auto& c : cases) {
    model.language = c.language;
    EXPECT_STREQ(Tr("Fermer", "Close"), c.expected) << c.language;
  }
}

TEST_F(ModelTest, StationTimeUsesListedOffsetsThenZoneOffset) {
  const int64_t listed = 1790003600;  // 2026-09-21 15:13:20 UTC
  Json state = BasicState("en");
  state["timezone_offset"] = 3600;
  // JSON keys are strings, so the instant is stored as decimal text. It applies to that exact
  // second only; one second later timezone_offset is used.
  state["time_offsets"] = {{std::to_string(listed), 7200}};
  ASSERT_TRUE(LoadState(state));

  EXPECT_EQ(StationTime(listed, false), "17:13:20 Europe/Paris");      // listed: +2 h
  EXPECT_EQ(StationTime(listed + 1, false), "16:13:21 Europe/Paris");  // not listed: +1 h
  EXPECT_EQ(StationTime(listed, true), "21/09 17:13:20 Europe/Paris");
  // Zero means that no time is known and is not shown as 1970, unlike in FormatInstant, which
  // prints it as 00:00.
  EXPECT_EQ(StationTime(0, true), "Unavailable");

  // UTC overrides the listed offset too: 15:13:20, not 17:13:20.
  state["config"]["use_utc"] = true;
  state["config"]["language"] = "fr";
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(StationTime(listed, false), "15:13:20 UTC");
  EXPECT_EQ(StationTime(0, false), "Non disponible");
}

TEST_F(ModelTest, StationTimeRoundsAFractionalZoneOffset) {
  Json state = BasicState();
  // Rounded to 1800 s, this moves 15:13:20 to 15:43:20; cut to 1799 it would end in :19.
  state["timezone_offset"] = 1799.6;
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(StationTime(1790003600, false), "15:43:20 Europe/Paris");
}

TEST_F(ModelTest, DurationKeepsEveryHourDigit) {
  // Hours do not wrap at 24: 432000 s / 3600 = 120. Negative durations are held at zero.
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{-5, "00:00:00"}, {0, "00:00:00"}, {3725, "01:02:05"}, {5 * 86400, "120:00:00"}, {59, "00:00:59"}};
  for (const auto& c : cases) EXPECT_EQ(Duration(c.seconds), c.text) << c.seconds;
}

TEST_F(ModelTest, NumberFormatting) {
  EXPECT_EQ(Fixed(48.85661, 4), "48.8566");
  // Rounding alone would leave "-0.0"; the sign of a zero has to go.
  EXPECT_EQ(Fixed(-0.00001, 1), "0.0");
  EXPECT_EQ(Fixed(2.5, 0), "2");  // round-half-even of the C library is fine: 2.5 is exact
  EXPECT_EQ(Integer(137.6), "138");
  EXPECT_EQ(Integer(-2.4), "-2");
  // Only a sign, digits and one decimal point are read. Exponents and hexadecimal stop the number,
  // where strtod would give 1000 for "1e3" and 16 for "0x10".
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"12.5abc", 12.5}, {"abc", 0}, {"", 0}, {"-3", -3}, {".5", 0.5}, {"1e3", 1}, {"0x10", 0}, {"+7.", 7}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
}

TEST_F(ModelTest, FormatInstantMask) {
  EXPECT_EQ(FormatInstant(1790003600, "%dd/%mm/%yyyy  %hh:%ii:%ss"), "21/09/2026  15:13:20");
  EXPECT_EQ(FormatInstant(0, "%hh:%ii"), "00:00");
}

TEST_F(ModelTest, LookupsFindFirstMatch) {
  Json state = BasicState();
  state["passes"] = {{{"id", "a"}, {"norad", 1}}, {{"id", "b"}, {"norad", 2}}, {{"id", "b"}, {"norad", 3}}};
  // The text entry stands before the numeric one, so the search has to pass over it and go on.
  state["catalog"] = {{{"norad", 57166}, {"name", "M2-3"}}, {{"norad", "59051"}, {"name", "text"}},
                      {{"norad", 59051}, {"name", "M2-4"}}};
  ASSERT_TRUE(LoadState(state));
  ASSERT_NE(FindPass("b"), nullptr);
  EXPECT_EQ(NumberAt(FindPass("b"), "norad"), 2);
  EXPECT_EQ(FindPass("c"), nullptr);
  EXPECT_EQ(FindPass(""), nullptr);
  EXPECT_EQ(TextAt(FindCatalogEntry(59051), "name"), "M2-4");  // a number stored as text never matches
  EXPECT_EQ(FindCatalogEntry(1), nullptr);
}

TEST_F(ModelTest, NoticeRecordsPostingTime) {
  platform::FixMonotonicMs(5000);
  Notice("hello");
  // The stamp is in monotonic milliseconds and cannot be compared with the UTC seconds that decide
  // whether a document is fresh.
  EXPECT_EQ(model.notice, "hello");
  EXPECT_EQ(model.noticeMs, 5000);
}

}  // namespace
}  // namespace skyvane::testing
