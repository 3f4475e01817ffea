// The green-time report of the loop evaluations with the worked example: a
// 90 s cycle (40 cycles per hour), 10 PT interventions per hour, 30 s base
// green and 40 s green with interventions give 1300 green seconds per hour,
// 32.5 s per cycle (108.3 %).

#include "signalcontrol/green_time_report.h"

#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvan::signalcontrol {
namespace {

TEST(GreenTimeReport, TheWorkedExample) {
  const zolvan::testing::GermanTexts germanTexts;  // the report as written
  GruenzeitGruppe g;
  g.number = 2;
  g.volume = 600;
  g.saturation = 1800;
  g.baseGreen = 30;
  // Two combinations of two cycles each: 80 green seconds in each window.
  for (uint32_t t : {10u, 11u})
    neue_gruenzeiten(g, t, 100, 180, false, 2, [](uint32_t s) { return s >= 100 && s < 180; });
  EXPECT_EQ(g.greenSum, 80u) << "40 s per cycle in each combination";
  const std::string report = schreibe_gruenzeit_bericht(g, 2, 3600.0 / 90.0, 10.0, false);
  EXPECT_NE(report.find("- mit ÖV-Eingriff              =  40.0 s (133.3%)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("- insgesamt                    =  32.5 s (108.3%)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("- Leistung                 =  650 Fz/h\n"), std::string::npos) << report << " 1300 / 2";
  EXPECT_NE(report.find("- Auslastungsgrad          =    0.92\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Erforderliche Grünzeit = 30.0 s\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Verteilung der Grünzeiten:\n40     2  **\n\n"), std::string::npos) << report;
}

TEST(GreenTimeReport, EdgeValues) {
  const zolvan::testing::GermanTexts germanTexts;  // the report as written
  GruenzeitGruppe g;
  g.volume = 1800;
  g.saturation = 1800;
  // A group never green: counts only 0; its window falls short.
  neue_gruenzeiten(g, 7, 0, 90, false, 1, [](uint32_t) { return false; });
  EXPECT_EQ(g.histogram[0], 1u);
  const std::string report = schreibe_gruenzeit_bericht(g, 1, 40.0, 40.0, false);
  EXPECT_NE(report.find("(999.9%)"), std::string::npos) << "base green 0" << report;
  EXPECT_NE(report.find("=    9.99\n"), std::string::npos) << "no green per hour" << report;
  EXPECT_NE(report.find("(nicht eingehalten bei Eingriffszeitpunkt: 7)"), std::string::npos) << report;
  EXPECT_NE(report.find(":\n 0     1  *\n\n"), std::string::npos) << report;
  EXPECT_TRUE(g.shortfalls.empty()) << "written once";
  GruenzeitGruppe long_;
  neue_gruenzeiten(long_, 1, 0, 95, true, 1, [](uint32_t) { return true; });
  EXPECT_EQ(long_.histogram[kGreenHistogramTop], 1u) << "96 green seconds count in the last row";
}

}  // namespace
}  // namespace zolvan::signalcontrol
