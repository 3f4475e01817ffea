// The pedestrian OD matrix dialog driven by words instead of a window, for
// automation and the browser page: every edit is one run of the dialog, kept
// when the edit succeeds and taken back otherwise.

#include "pedestrians/od_matrix_dialog.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/zutils/text_conversion.h"

#include <boost/format.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace zolvan::pedestrians {
namespace {

// The largest volume a cell takes (pedestrians per interval): far beyond
// any demand, and small enough to stay exact through the relative flows.
constexpr double kMostPedestriansPerInterval = 1.0e9;

// Takes a word only if all of it is a decimal number from 1 to the uint32_t maximum: "12" passes;
// "", "0", "-3", "12a" and "4294967296" fail. On failure `number` may still have changed ("12a"
// leaves 12), so use it only after true.
bool parseNumber(const std::string& word, uint32_t& number) {
  const char* end = word.data() + word.size();
  const auto [at, ec] = std::from_chars(word.data(), end, number);
  return ec == std::errc() && at == end && number > 0;
}

// %g keeps six significant digits: 120.5 stays as it is, but 1234567 becomes 1.23457e+06, so a
// printed volume can be rounded.
std::string formatVolume(double v) { return (boost::format("%g") % v).str(); }

// Follows the order of the set, so the numbers ascend; an empty set gives an empty text.
std::string areaList(const PedestrianAreaSet& areas) {
  std::string text;
  for (const CPedestrianArea* area : areas) text += (text.empty() ? "" : ",") + std::to_string(area->GetNo());
  return text;
}

// The current interval of the dialog from a 1-based word; false with an
// error when the dialog has no such interval.
bool chooseInterval(CPedODMatrixDLG& dialog, const std::string& word, std::string& error) {
  uint32_t interval = 0;
  // parseNumber refuses 0, so the subtraction below cannot wrap around.
  if (!parseNumber(word, interval) || interval > static_cast<uint32_t>(dialog.GetTimeIntervalCount())) {
    error = "The time interval must be a number from 1 to " + std::to_string(dialog.GetTimeIntervalCount()) +
            ", got \"" + word + "\".";
    return false;
  }
  // The word counts from 1 and the dialog's index from 0: "3" selects index 2. For "1" no call is
  // made, which relies on the dialog having opened in its first interval.
  if (interval != 1) dialog.ChangeTimeInterval(static_cast<int>(interval) - 1);
  return true;
}

// Returns null with `error` set both for a word that is no number and for a number without an
// area.
CPedestrianArea* findArea(CNetworkBase& network, const std::string& word, std::string& error) {
  uint32_t number = 0;
  CPedestrianArea* area = parseNumber(word, number) ? network.GetManager<CPedestrianArea>().GetNoThrow(number) : nullptr;
  if (!area) error = "There is no pedestrian area \"" + word + "\".";
  return area;
}

std::string describe(CPedODMatrixDLG& dialog) {
  std::string text = "interval=" + std::to_string(dialog.GetCurrentTimeInterval()) + "/" +
                     std::to_string(dialog.GetTimeIntervalCount());
  text += " origins=" + areaList(dialog.GetOrigins());
  text += " destinations=" + areaList(dialog.GetDestinations());
  // A cell with volume 0 is a relation and is listed, as in "3-7=0"; an empty cell (-1) is left
  // out.
  for (const CPedestrianODMatrixField& field : dialog.GetMatrix().GetFields())
    if (field.origin && field.destination && field.volume >= 0.0)
      text += " " + std::to_string(field.origin->GetNo()) + "-" + std::to_string(field.destination->GetNo()) + "=" +
              formatVolume(field.volume);
  return text;
}

}  // namespace

// Each verb checks its word count and then only builds a callback; the dialog runs it later. The
// callback returns 1 to keep the edit and 0 to take it back, setting `error` when it refuses.
bool RunPedODMatrixCommand(CNetwork& network, const std::vector<std::string>& words, std::string& answer,
                           std::string& error) {
  answer.clear();
  error.clear();
  if (words.empty()) {
    error = "No OD matrix command given.";
    return false;
  }
  const std::string& verb = words[0];
  // The counts include the verb itself, so setCell with its four arguments needs 5.
  auto needs = [&](std::size_t least, std::size_t most, const char* usage) {
    if (words.size() >= least && words.size() <= most) return true;
    error = std::string("Usage: ") + usage;
    return false;
  };
  PedODMatrixWindow window;
  if (verb == "show") {
    if (!needs(1, 2, "show [INTERVAL]")) return false;
    window = [&](CPedODMatrixDLG& dialog, CNetworkBase&) {
      if (words.size() == 2 && !chooseInterval(dialog, words[1], error)) return 0;
      answer = describe(dialog);
      return 0;  // nothing to keep
    };
    // The callback returns 0 even when it succeeds, so the dialog's result says nothing here and
    // `error` decides.
    PedODMatrixDLG(network, window);
    return error.empty();
  }
  if (verb == "setCell") {
    if (!needs(5, 5, "setCell INTERVAL ORIGIN DESTINATION VOLUME|empty")) return false;
    window = [&](CPedODMatrixDLG& dialog, CNetworkBase& net) {
      // The interval comes first because the field carries none: the edit applies to the dialog's
      // current one.
      if (!chooseInterval(dialog, words[1], error)) return 0;
      CPedestrianODMatrixField field;
      // The || stops at the first unknown area, so the error names the origin if both are wrong.
      if (!(field.origin = findArea(net, words[2], error)) || !(field.destination = findArea(net, words[3], error)))
        return 0;
      if (!dialog.GetOrigins().count(field.origin) || !dialog.GetDestinations().count(field.destination)) {
        error = "Area " + words[2] + " is no origin or area " + words[3] + " no destination of the matrix.";
        return 0;
      }
      // With "empty" the field keeps its default volume of -1, which empties the cell. A typed
      // "-1" is refused below.
      if (words[4] != "empty") {
        double volume = 0.0;
        const char* end = words[4].data() + words[4].size();
        const auto [at, ec] = std::from_chars(words[4].data(), end, volume);
        // from_chars also reads "inf" and "nan", and NaN would slip through both range
        // comparisons, hence isfinite.
        if (ec != std::errc() || at != end || !std::isfinite(volume) || volume < 0.0 ||
            volume > kMostPedestriansPerInterval) {
          error = "The volume must be a number from 0 to " + formatVolume(kMostPedestriansPerInterval) +
                  " or \"empty\", got \"" + words[4] + "\".";
          return 0;
        }
        field.volume = volume;
      }
      (void)dialog.GetMatrix();  // the cells as they stand, which the edit compares with
      if (!dialog.ChangeCell(field)) {
        error = "The cell could not be changed.";
        return 0;
      }
      // Described after the edit, so the answer shows the changed matrix.
      answer = describe(dialog);
      return 1;
    };
  } else if (verb == "addOrigin" || verb == "addDestination") {
    if (!needs(2, 2, "addOrigin|addDestination AREA")) return false;
    window = [&](CPedODMatrixDLG& dialog, CNetworkBase& net) {
      CPedestrianArea* area = findArea(net, words[1], error);
      if (!area) return 0;
      const bool added = verb == "addOrigin" ? dialog.AddOrigin(area->GetNo()) : dialog.AddDestination(area->GetNo());
      if (!added) {
        error = "Area " + words[1] + " cannot be added as " + (verb == "addOrigin" ? "origin." : "destination.");
        return 0;
      }
      answer = describe(dialog);
      return 1;
    };
  } else if (verb == "removeOrigins" || verb == "removeDestinations") {
    if (!needs(2, std::numeric_limits<std::size_t>::max(), "removeOrigins|removeDestinations AREA...")) return false;
    window = [&](CPedODMatrixDLG& dialog, CNetworkBase& net) {
      // All words are resolved before anything is removed, so one unknown area leaves the matrix
      // untouched.
      std::vector<uint32_t> numbers;
      for (std::size_t k = 1; k < words.size(); ++k) {
        CPedestrianArea* area = findArea(net, words[k], error);
        if (!area) return 0;
        numbers.push_back(area->GetNo());
      }
      const bool removed = verb == "removeOrigins" ? dialog.RemoveOrigins(numbers) : dialog.RemoveDestinations(numbers);
      if (!removed) {
        error = "The areas could not be removed.";
        return 0;
      }
      answer = describe(dialog);
      return 1;
    };
  } else {
    error = "Unknown OD matrix command \"" + verb +
            "\"; known: show, setCell, addOrigin, addDestination, removeOrigins, removeDestinations.";
    return false;
  }
  const bool kept = PedODMatrixDLG(network, window);
  // Keeps the callback's more precise error if it set one.
  if (!kept && error.empty()) error = "The OD matrix was not changed.";
  return kept;
}

}  // namespace zolvan::pedestrians
