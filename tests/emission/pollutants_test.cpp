/*
 * Checks the display names of pollutants, looked up by number with an optional cut length, and
 * their external codes. One test holds a GermanTexts object and so sees the German names; the next
 * has none and expects English ones.
 */
#include "emission/pollutants.h"

#include "platform/msgbus/translator.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

namespace zolvan::emission {
namespace {

TEST(PollutantNames, NameNumbersOneToTwelve) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EXPECT_EQ(GetPollutantName(1, 0), "Benzol");
  EXPECT_EQ(GetPollutantName(3, 0), "CO2");
  EXPECT_EQ(GetPollutantName(10, 0), "Ruß");
  EXPECT_EQ(GetPollutantName(12, 0), "Verdunstung");
  EXPECT_EQ(GetPollutantName(0, 0), "?");
  EXPECT_EQ(GetPollutantName(13, 0), "?");
  // Cut to the length, by characters; 0 and lengths above 255 leave it whole.
  EXPECT_EQ(GetPollutantName(5, 3), "Kra");
  EXPECT_EQ(GetPollutantName(5, 256), "Kraftstoff");
  EXPECT_EQ(GetPollutantName(10, 2), "Ru");
}

TEST(PollutantNames, ShownInTheUsersLanguage) {
  EXPECT_EQ(GetPollutantName(5, 0), "Fuel");
  EXPECT_EQ(GetPollutantName(5, 3), "Fue");
  EXPECT_EQ(GetPollutantName(10, 0), "Soot");
}

// The code is 800 plus the pollutant's number: Kraftstoff is number 5 and gives 805.
TEST(PollutantNames, ExternalCodesFollowThePollutantNumber) {
  EXPECT_EQ(externalValueCode(Schadstoff::Benzol), 801);
  EXPECT_EQ(externalValueCode(Schadstoff::Kraftstoff), 805);
  EXPECT_EQ(externalValueCode(Schadstoff::Verdunstung), 812);
}

}  // namespace
}  // namespace zolvan::emission
