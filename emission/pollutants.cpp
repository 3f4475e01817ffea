/*
 * Turns pollutant numbers into names: storedPollutantName picks the German name from a table, and
 * GetPollutantName translates, shortens and converts it to UTF-8.
 */
#include "emission/pollutants.h"

#include "platform/msgbus/translator.h"
#include "platform/zutils/text_conversion.h"

#include <array>

namespace zolvan::emission {
namespace {

// The order has to follow the numbers in Schadstoff, since the index alone picks the name: 9 is
// Russ.
constexpr std::array<std::wstring_view, kSchadstoffCount> kStoredNames = {
    L"Benzol", L"CO",   L"CO2", L"HC",       L"Kraftstoff", L"NMOG",
    L"NMHC",   L"NOx",  L"Partikel", L"Ruß", L"SO2",        L"Verdunstung"};

constexpr int32_t kLongestCut = 255;

}  // namespace

std::wstring_view storedPollutantName(Schadstoff s) {
  const int index = indexOf(s);
  return index >= 0 && index < kSchadstoffCount ? kStoredNames[static_cast<std::size_t>(index)] : L"?";
}

std::string GetPollutantName(int32_t nameNumber, int32_t length) {
  if (nameNumber < 1 || nameNumber > kSchadstoffCount) return "?";
  // Name numbers are one higher than pollutant numbers, so 8 gives NOx with number 7.
  std::wstring name = Translator::GetTranslated(std::wstring(storedPollutantName(schadstoffAt(nameNumber - 1))));
  // Cut by characters, so a name is never cut inside a multi-byte letter.
  if (length >= 1 && length <= kLongestCut && name.size() > static_cast<std::size_t>(length))
    name.resize(static_cast<std::size_t>(length));
  return ZUtils::WideToUtf8(name);
}

}  // namespace zolvan::emission
