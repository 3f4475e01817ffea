#pragma once
// Schadstoff ("pollutant"): the twelve values the emission calculation gives
// every vehicle per time step. The number of a pollutant indexes the
// engine-map slots of a layer, the vehicle's emission record and the columns
// of a dynamics-correction table; the name number (number + 1) is what the
// dialogs show by; the external emission model answers the value of
// pollutant i under the code 801 + i.

#include <cstdint>
#include <string>
#include <string_view>

namespace zolvan::emission {

enum class Schadstoff : int32_t {
  Benzol = 0,   // benzene
  CO = 1,
  CO2 = 2,
  HC = 3,
  Kraftstoff = 4,   // fuel
  NMOG = 5,
  NMHC = 6,
  NOx = 7,
  Partikel = 8,     // particles
  Russ = 9,         // soot ("Ruß")
  SO2 = 10,
  Verdunstung = 11  // evaporation: the only value parked vehicles get
};

inline constexpr int kSchadstoffCount = 12;

inline constexpr int indexOf(Schadstoff s) { return static_cast<int>(s); }
inline constexpr Schadstoff schadstoffAt(int index) { return static_cast<Schadstoff>(index); }

// Value code of the external emission model's GetValue for pollutant `s`.
inline constexpr int32_t kFirstExternalPollutantCode = 801;
inline constexpr int32_t externalValueCode(Schadstoff s) { return kFirstExternalPollutantCode + indexOf(s); }

// The stored (German) name of pollutant `s`, before translation.
std::wstring_view storedPollutantName(Schadstoff s);

// The translated name of pollutant name number 1 to 12 (the pollutant number
// plus one), as narrow UTF-8 text; "?" for any other number. A `length` of 1
// to 255 cuts a longer name to that many characters (not bytes); 0 and other
// lengths leave it whole.
std::string GetPollutantName(int32_t nameNumber, int32_t length);

}  // namespace zolvan::emission
