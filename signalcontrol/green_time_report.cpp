/*
 * Gathers green seconds of one signal group over several time windows and turns the totals into a
 * text block. Each call of neue_gruenzeiten adds one window to the group's sum and histogram;
 * schreibe_gruenzeit_bericht afterwards combines them with the base green and the hourly volumes.
 * All state lives in the caller's group, which must therefore be the same object in both steps.
 */
#include "signalcontrol/green_time_report.h"

#include "platform/msgbus/translator.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/text_format.h"

#include <algorithm>
#include <cstdio>

namespace zolvan::signalcontrol {
namespace {

std::string tr(const wchar_t* text) { return ZUtils::WideToUtf8(Translator::GetTranslated(text)); }

// Translated labels of one block keep one width (counted in characters).
std::string padded(const wchar_t* label, std::size_t width) {
  // Padding is done on the wide text, because a letter such as Ö takes two bytes in UTF-8 and
  // would shift the columns.
  std::wstring text = Translator::GetTranslated(label);
  if (text.size() < width) text.append(width - text.size(), L' ');
  return ZUtils::WideToUtf8(text);
}

// Printed instead of a percentage when the base green is 0 and there is nothing to divide by.
constexpr double kNoBasePercent = 999.9;
constexpr double kNoGreenSaturation = 9.99;

}  // namespace

void neue_gruenzeiten(GruenzeitGruppe& group, uint32_t interventionTime, uint32_t windowStart, uint32_t length,
                      bool variableCycle, uint32_t cycles, const std::function<bool(uint32_t second)>& isGreen) {
  uint32_t counted = 0;
  uint32_t green = 0;
  // The end second is included, so a length of 10 tests 11 seconds and a length of 0 still tests
  // one.
  for (uint32_t s = windowStart; s <= windowStart + length; ++s) {
    ++counted;
    if (isGreen(s)) ++green;
  }
  const uint32_t need = group.saturation > 0 ? group.volume / group.saturation : 0;
  if (green / counted < need) group.shortfalls.push_back(interventionTime);
  // With a fixed cycle the sum and the histogram take the green per cycle in whole seconds: 65 s
  // over 2 cycles count as 32.
  if (!variableCycle && cycles > 0) green /= cycles;
  group.greenSum += green;
  ++group.histogram[std::min(green, kGreenHistogramTop)];
}

std::string schreibe_gruenzeit_bericht(GruenzeitGruppe& g, uint32_t combinations, double cph, double x,
                                       bool variableCycle) {
  const double b = g.baseGreen;
  const double G = combinations > 0 ? static_cast<double>(g.greenSum) / combinations : 0.0;
  // Green seconds per hour: x cycles run with the mean green G, the others with the base green b.
  // For cph 40, x 10, b 20 and G 14 this is 30 * 20 + 10 * 14 = 740, or 18.5 s per cycle overall.
  const double gh = (cph - x) * b + x * G;
  // Seconds of green one vehicle needs: a saturation flow of 1800 gives 2 s. The 740 s above then
  // serve 370 vehicles per hour; a volume of 200 yields a saturation degree of 400 / 740 = 0.54
  // and a required green of 400 / 40 = 10 s.
  const double tB = g.saturation > 0 ? 3600.0 / g.saturation : 0.0;
  const auto percent = [b](double value) { return b > 0 ? value / b * 100.0 : kNoBasePercent; };
  const std::string s = tr(L"s");
  const std::string vehicles = tr(L"Fz/h");
  std::string out = FormatText("%s %lu:\n", tr(L"Signalgruppe").c_str(), static_cast<unsigned long>(g.number));
  out += FormatText("%s\n", tr(L"Mittlere Grünzeit:").c_str());
  out += FormatText("%s = %5.1f %s (%5.1f%%)\n", padded(L"- ohne ÖV-Eingriff (Basisgrün)", 30).c_str(), b, s.c_str(), 100.0);
  out += FormatText("%s = %5.1f %s (%5.1f%%)\n", padded(L"- mit ÖV-Eingriff", 30).c_str(), G, s.c_str(), percent(G));
  // These figures are per cycle or per hour of fixed cycles, so they are left out when the cycle
  // varies.
  if (!variableCycle) {
    const double overall = cph > 0 ? gh / cph : 0.0;
    out += FormatText("%s = %5.1f %s (%5.1f%%)\n", padded(L"- insgesamt", 30).c_str(), overall, s.c_str(),
                  percent(overall));
    out += FormatText("%s\n", tr(L"Leistungsfähigkeit:").c_str());
    out += FormatText("%s = %4u %s\n", padded(L"- Sättigungsverkehrsstärke", 26).c_str(), g.saturation, vehicles.c_str());
    out += FormatText("%s = %4.0f %s\n", padded(L"- Anzahl ÖV-Eingriffe", 26).c_str(), x, vehicles.c_str());
    out += FormatText("%s = %4u %s\n", padded(L"- IV-Belastung", 26).c_str(), g.volume, vehicles.c_str());
    out += FormatText("%s = %4.0f %s\n", padded(L"- Leistung", 26).c_str(), tB > 0 ? gh / tB : 0.0, vehicles.c_str());
    out += FormatText("%s = %7.2f\n", padded(L"- Auslastungsgrad", 26).c_str(),
                  gh > 0 ? g.volume * tB / gh : kNoGreenSaturation);
    out += FormatText("%s = %0.1f %s", tr(L"Erforderliche Grünzeit").c_str(), cph > 0 ? g.volume * tB / cph : 0.0,
                  s.c_str());
    if (!g.shortfalls.empty()) {
      out += FormatText("(%s: %u", tr(L"nicht eingehalten bei Eingriffszeitpunkt").c_str(), g.shortfalls.front());
      for (std::size_t i = 1; i < g.shortfalls.size(); ++i) out += FormatText(", %u", g.shortfalls[i]);
      out += ")";
    }
    out += "\n";
    g.shortfalls.clear();
  }
  out += "\n";
  out += FormatText("%s\n", tr(L"Verteilung der Grünzeiten:").c_str());
  const auto first = std::find_if(g.histogram.begin(), g.histogram.end(), [](uint32_t c) { return c != 0; });
  if (first != g.histogram.end()) {
    const auto last = std::find_if(g.histogram.rbegin(), g.histogram.rend(), [](uint32_t c) { return c != 0; });
    const std::size_t from = static_cast<std::size_t>(first - g.histogram.begin());
    // Converts the reverse offset into a class index: with 91 classes and the last count in class
    // 15, the offset is 75 and 91 - 1 - 75 = 15. Empty classes between the first and last filled
    // ones are printed too, which keeps gaps visible.
    const std::size_t to = g.histogram.size() - 1 - static_cast<std::size_t>(last - g.histogram.rbegin());
    for (std::size_t i = from; i <= to; ++i)
      out += FormatText("%2u %5u  ", static_cast<unsigned>(i), g.histogram[i]) + std::string(g.histogram[i], '*') + "\n";
  }
  out += "\n";
  return out;
}

}  // namespace zolvan::signalcontrol
