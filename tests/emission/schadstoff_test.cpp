/*
 * Checks pollutant names by number, whole or cut to a length, and the external codes, which are
 * 800 plus the number.
 */
#include "emission/schadstoff.h"

#include "platform/msgbus/translator.h"

#include <gtest/gtest.h>

namespace zolvan::emission {
namespace {

TEST(PollutantNames, NameNumbersOneToTwelve) {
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

TEST(PollutantNames, ShownTranslated) {
  // The cut applies to the translated text, so length 3 gives "Fue" and not "Kra".
  Translator::AddTranslation(L"Kraftstoff", L"Fuel");
  EXPECT_EQ(GetPollutantName(5, 0), "Fuel");
  EXPECT_EQ(GetPollutantName(5, 3), "Fue");
  // Translations outlast the test that adds them; left in place, this one would turn "Kraftstoff"
  // into "Fuel" for later tests.
  Translator::ClearTranslations();
}

TEST(PollutantNames, ExternalCodesFollowThePollutantNumber) {
  EXPECT_EQ(externalValueCode(Schadstoff::Benzol), 801);
  EXPECT_EQ(externalValueCode(Schadstoff::Kraftstoff), 805);
  EXPECT_EQ(externalValueCode(Schadstoff::Verdunstung), 812);
}

}  // namespace
}  // namespace zolvan::emission
