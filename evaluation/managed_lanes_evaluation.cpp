/*
 * Writes the managed-lanes result file: a header with facilities, decisions and a column legend,
 * one row per DoOutput call and a closing total row per facility. Initialize opens the file and
 * fixes the column list, and the accumulators of a facility run parallel to that list by index.
 * Between rows CountVehicle and AddToll collect class counts and revenue, which DoOutput prints,
 * adds to the totals and resets. TotalDataOutput then turns the accumulators into sums or means,
 * so it has to follow the last row. Without an open file the output methods do nothing.
 */
#include "evaluation/managed_lanes_evaluation.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "platform/zutils/units.h"

#include <algorithm>
#include <cmath>

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "HOTLaneEvaluation";
constexpr std::size_t kLegendHeaderWidth = 15;

// Static description of one attribute. Header and legend are translation keys, translated on use,
// and the width is a minimum that longer headers exceed.
struct AttributeDesc {
  int32_t attribute;
  const wchar_t* header;
  ColumnType type;
  int16_t precision;
  int16_t width;
  const wchar_t* legend;
};

// Lookup goes by attribute, so the order here does not set the column order. Only the two speed
// legends hold a %s, which the legend function fills with the speed unit.
constexpr AttributeDesc kAttributes[] = {
    {ManagedLanesEvalAttrTime, L"Time", ColumnType::Real, 1, 7, L"Simulationszeit [s]"},
    {ManagedLanesEvalAttrFacilityNo, L"FacilityNo", ColumnType::Integer, 0, 10, L"Managed lanes facility number"},
    {ManagedLanesEvalAttrVehML, L"VehML", ColumnType::Integer, 0, 5,
     L"Number of vehicles at end of managed lanes route"},
    {ManagedLanesEvalAttrVehGP, L"VehGP", ColumnType::Integer, 0, 5,
     L"Number of vehicles at end of general purpose route"},
    {ManagedLanesEvalAttrTTS, L"TTS", ColumnType::Integer, 0, 5, L"Travel time savings [minutes]"},
    {ManagedLanesEvalAttrAvsML, L"AvsML", ColumnType::Real, 2, 6, L"Average speed on managed lanes route [%s]"},
    {ManagedLanesEvalAttrAvsGP, L"AvsGP", ColumnType::Real, 2, 6, L"Average speed on general purpose route [%s]"},
    {ManagedLanesEvalAttrSOV, L"SOV_", ColumnType::Real, 2, 6, L"Toll user class SOV"},
    {ManagedLanesEvalAttrHOV2, L"HOV2_", ColumnType::Real, 2, 6, L"Toll user class HOV2"},
    {ManagedLanesEvalAttrHOV3Plus, L"HOV3+_", ColumnType::Real, 2, 6, L"Toll user class HOV3+"},
    {ManagedLanesEvalAttrRevenue, L"Revenue", ColumnType::Real, 2, 6, L"Total toll revenue (at routing decision)"},
};

const AttributeDesc* describe(int32_t attribute) {
  for (const AttributeDesc& d : kAttributes)
    if (d.attribute == attribute) return &d;
  return nullptr;
}

// These two attributes can appear in several columns, told apart by vehicle class; class 0 means
// all vehicles.
bool isPerVehicleClass(int32_t attribute) {
  return attribute == ManagedLanesEvalAttrVehML || attribute == ManagedLanesEvalAttrVehGP;
}

std::string utf8(const std::wstring& text) { return ZUtils::WideToUtf8(text); }
std::wstring wide(const std::string& text) { return ZUtils::Utf8ToWide(text); }
std::wstring tr(const wchar_t* text) { return Translator::GetTranslated(std::wstring(text)); }

// printf-style formatting of a translated format with UTF-8 arguments.
template <class... Args>
std::wstring format(const std::wstring& pattern, Args... args) {
  // Formats twice: the first pass only measures, the second fills a buffer with one extra byte for
  // the terminator, which the resize drops again. A translation must keep the conversions of its
  // pattern in type and order, since the arguments are passed on unchecked.
  const std::string f = utf8(pattern);
  const int size = std::snprintf(nullptr, 0, f.c_str(), args...);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), f.c_str(), args...);
  out.resize(static_cast<std::size_t>(size));
  return wide(out);
}

void write(std::FILE* file, const std::wstring& text) { std::fputs(utf8(text).c_str(), file); }

// Matches by address, so the facility must be the network's own object and not a copy. The
// returned pointers refer to the network's decisions and are valid only as long as those are.
std::vector<const CVehicleRoutingDecisionManagedLanes*> decisionsOf(const CNetwork& network,
                                                                     const CManagedLanesFacility& facility) {
  std::vector<const CVehicleRoutingDecisionManagedLanes*> decisions;
  for (const CVehicleRoutingDecisionManagedLanes& d : network.GetManager<CVehicleRoutingDecisionManagedLanes>())
    if (d.GetManagedLanesFacility() == &facility) decisions.push_back(&d);
  return decisions;
}

}  // namespace

// Gives "VehML(All)" for class 0 and "VehML(10)" for class 10, before translation. An unknown
// attribute is reported and yields "?"; an unknown class is reported too but still gets its
// numbered header, so the column stays in the list.
std::wstring GetManagedLanesEvalAttColumnHeaderStr(const CNetwork& network, int32_t attribute,
                                                   uint32_t vehicleClass) {
  const AttributeDesc* d = describe(attribute);
  if (!d) {
    ZUtils::PostAssert("ManagedLanesEvaluationConfiguration", 142, "GetManagedLanesEvalAttColumnHeaderStr");
    return L"?";
  }
  const std::wstring header = tr(d->header);
  if (!isPerVehicleClass(attribute)) return header;
  if (vehicleClass == 0) return header + L"(" + tr(L"All") + L")";
  if (!network.GetVehicleClassManager().GetNoThrow(vehicleClass))
    ZUtils::PostAssert("ManagedLanesEvaluationConfiguration", 163, "GetManagedLanesEvalAttColumnHeaderStr");
  return header + L"(" + std::to_wstring(vehicleClass) + L")";
}

// Builds the explanation printed beside the header. For a class column it appends the class name,
// or the number when the name is empty; an unknown class is reported and leaves the plain legend.
std::wstring GetManagedLanesEvalAttLegendStr(const CNetwork& network, int32_t attribute, uint32_t vehicleClass) {
  const AttributeDesc* d = describe(attribute);
  if (!d) {
    ZUtils::PostAssert("ManagedLanesEvaluationConfiguration", 57, "GetManagedLanesEvalAttLegendStr");
    return L"?";
  }
  std::wstring legend = tr(d->legend);
  if (attribute == ManagedLanesEvalAttrAvsML || attribute == ManagedLanesEvalAttrAvsGP)
    legend = format(legend, network.GetNetPara().GetSpeedUnitSymbol().c_str());
  if (!isPerVehicleClass(attribute)) return legend;
  if (vehicleClass == 0) return legend + L", " + tr(L"All Vehicle Types");
  const CVehicleClass* c = network.GetVehicleClassManager().GetNoThrow(vehicleClass);
  if (!c) {
    ZUtils::PostAssert("ManagedLanesEvaluationConfiguration", 78, "GetManagedLanesEvalAttLegendStr");
    return legend;
  }
  if (!c->name.empty()) return legend + L", " + tr(L"Fahrzeugklasse") + L" " + wide(c->name);
  return legend + L", " + tr(L"Fahrzeugklasse") + L" " + std::to_wstring(vehicleClass);
}

// Fixed columns come first, then a pair of count columns per configured class. With two classes
// there are 11 + 4 = 15 columns. DoOutput and the total row rely on this list staying unchanged
// once the accumulators are sized.
ColumnList GetManagedLanesEvalColumns(const CNetwork& network) {
  std::vector<std::pair<int32_t, uint32_t>> list = {
      {ManagedLanesEvalAttrTime, 0u},  {ManagedLanesEvalAttrFacilityNo, 0u}, {ManagedLanesEvalAttrTTS, 0u},
      {ManagedLanesEvalAttrAvsML, 0u}, {ManagedLanesEvalAttrAvsGP, 0u},      {ManagedLanesEvalAttrSOV, 0u},
      {ManagedLanesEvalAttrHOV2, 0u},  {ManagedLanesEvalAttrHOV3Plus, 0u},   {ManagedLanesEvalAttrRevenue, 0u},
      {ManagedLanesEvalAttrVehML, 0u}, {ManagedLanesEvalAttrVehGP, 0u}};
  for (uint32_t c : network.GetEvaluation().vehClasses) {
    list.emplace_back(ManagedLanesEvalAttrVehML, c);
    list.emplace_back(ManagedLanesEvalAttrVehGP, c);
  }
  ColumnList columns;
  for (const auto& [attribute, vehicleClass] : list) {
    const AttributeDesc* d = describe(attribute);
    ColumnInfoT column;
    column.Init(GetManagedLanesEvalAttColumnHeaderStr(network, attribute, vehicleClass), d->type, attribute,
                d->precision);
    // Carries the vehicle class to DoOutput, which reads it back to choose the count, and to the
    // legend lines.
    column.secondIndex = static_cast<int32_t>(vehicleClass);
    // The header may be longer than the minimum: "VehML(All)" has 10 characters against a width of
    // 5, so the column becomes 10 wide.
    column.width = std::max<int16_t>(d->width, static_cast<int16_t>(column.name.size()));
    columns.push_back(std::move(column));
  }
  return columns;
}

// Closes a file that is still open; the total rows are not written here, so TotalDataOutput must
// have been called before.
HOTLaneEvaluation::~HOTLaneEvaluation() {
  if (file_) CloseEvaluationFile(file_, fileName_);
}

// Returns false only when opening the file reports failure. An inactive evaluation, or a
// successful call that leaves no file, returns true and the run continues without output.
bool HOTLaneEvaluation::Initialize(uint32_t run) {
  if (!network_.GetEvaluation().managedLanesActive) return true;
  fileName_ = GetEvaluationFileName(L"mle", run);
  if (!OpenEvaluationFile(file_, fileName_, false)) return false;
  if (!file_) return true;
  WriteEvaluationFileHeader(file_, tr(L"Managed Lanes Evaluation"));
  write(file_, L"\n");
  for (const CManagedLanesFacility& facility : network_.GetManager<CManagedLanesFacility>()) {
    write(file_, format(tr(L"Managed lanes facility %lu: %s"), static_cast<unsigned long>(facility.GetNo()),
                        facility.name.c_str()) + L"\n");
    for (const CVehicleRoutingDecisionManagedLanes* d : decisionsOf(network_, facility)) {
      write(file_, L"    " + format(tr(L"Managed lanes decision %lu: %s"), static_cast<unsigned long>(d->GetNo()),
                                   d->name.c_str()) + L"\n");
      // Both routes are needed to compare them; the decision is still listed, with a note that it
      // delivers no data.
      if (!d->GetRoute(ManagedLaneTypeManaged) || !d->GetRoute(ManagedLaneTypeGeneralPurpose))
        write(file_, L"    " + tr(L"Decision has incomplete routes, no data available.") + L"\n");
    }
  }
  write(file_, L"\n\n");
  columns_ = GetManagedLanesEvalColumns(network_);
  std::wstring columnLine;
  for (const ColumnInfoT& column : columns_) {
    std::wstring header = column.name;
    PadWithBlanks(header, kLegendHeaderWidth);
    write(file_, header + L": " + GetManagedLanesEvalAttLegendStr(network_, column.index,
                                                                   static_cast<uint32_t>(column.secondIndex)) + L"\n");
    std::wstring name = column.name;
    PadWithBlanks(name, static_cast<std::size_t>(column.width));
    columnLine += name + L"; ";
  }
  write(file_, L"\n" + columnLine + L"\n");
  // Gives every facility one zeroed accumulator per column. DoOutput rejects a facility without
  // such an entry, and the entries also decide which facilities get a total row.
  for (const CManagedLanesFacility& facility : network_.GetManager<CManagedLanesFacility>())
    totals_[facility.GetNo()].accumulators.assign(columns_.size(), 0.0);
  return true;
}

// Counts the vehicle once in every configured class that holds its type, so one vehicle may raise
// several counts. The count over all vehicles is not kept here; DoOutput receives it as an
// argument. A route without decision or facility is ignored.
void HOTLaneEvaluation::CountVehicle(const CVehicleRouteManagedLanes& route, const CVehicleType* type) {
  const CVehicleRoutingDecisionManagedLanes* decision = route.GetVehicleRoutingDecision();
  const CManagedLanesFacility* facility = decision ? decision->GetManagedLanesFacility() : nullptr;
  if (!facility) return;
  auto& counts = route.IsManagedRoute() ? managedCounts_[facility->GetNo()] : generalCounts_[facility->GetNo()];
  for (uint32_t number : network_.GetEvaluation().vehClasses) {
    const CVehicleClass* c = network_.GetVehicleClassManager().GetNoThrow(number);
    if (c && c->HasVehicleType(type)) ++counts[number];
  }
}

// Collects tolls until the facility's next row, which prints the sum and clears it.
void HOTLaneEvaluation::AddToll(uint32_t facility, double toll) { revenue_[facility] += toll; }

// The network's conversion starts from m/s, so km/h is divided first: 90 km/h goes in as 25.
double HOTLaneEvaluation::externalSpeed(double kmh) const {
  return network_.GetNetPara().ConvertFromInternalToExternalSpeed(kmh / ZUtils::kMpsToKmh, kUnitClassSpeed);
}

// Writes one row and feeds the totals. Accumulators take three forms: plain sums for counts and
// revenue, value times duration for tolls and time savings, and speed times vehicles for the
// average speeds. FacilityTotalDataOutput divides accordingly, so both switches must change
// together.
void HOTLaneEvaluation::DoOutput(double time, uint32_t facility, uint32_t managedVehicles, uint32_t generalVehicles,
                                 double timeSavings, double managedSpeedKmh, double generalSpeedKmh, double tollSOV,
                                 double tollHOV2, double tollHOV3Plus) {
  if (!file_) return;
  // Revenue belongs to a single row: it is taken and cleared here, so the next row starts from
  // zero.
  const double revenue = revenue_[facility];
  revenue_[facility] = 0.0;
  auto found = totals_.find(facility);
  if (found == totals_.end() || found->second.accumulators.size() != columns_.size()) {
    ZUtils::PostAssert(kSource, 135, "void HOTLaneEvaluation::DoOutput(...)");
    return;
  }
  TotalData& totals = found->second;
  // Time since the facility's previous row, the span over which that row's tolls and savings
  // applied.
  const double dt = time - totals.lastTime;
  // Fractions are cut, not rounded: 4.8 becomes 4. The same whole value goes into the row and
  // later into the time mean.
  const auto savings = static_cast<uint32_t>(std::trunc(timeSavings));
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    ColumnInfoT& column = columns_[i];
    double& a = totals.accumulators[i];
    const auto vehicleClass = static_cast<uint32_t>(column.secondIndex);
    switch (column.index) {
      case ManagedLanesEvalAttrTime: column.SetValueDouble(time); break;
      case ManagedLanesEvalAttrFacilityNo: column.SetValueLong(facility); break;
      case ManagedLanesEvalAttrVehML:
      case ManagedLanesEvalAttrVehGP: {
        const bool managed = column.index == ManagedLanesEvalAttrVehML;
        uint32_t n = managed ? managedVehicles : generalVehicles;
        // Class 0 keeps the number passed in; other classes use what CountVehicle collected. A
        // class without any vehicle so far gets an entry of 0 through the map access.
        if (vehicleClass != 0) n = (managed ? managedCounts_ : generalCounts_)[facility][vehicleClass];
        column.SetValueLong(n);
        a += n;
        break;
      }
      case ManagedLanesEvalAttrTTS:
        column.SetValueLong(savings);
        // Uses the savings of the previous row, because they held until now; the new value starts
        // to count with the next row. The tolls below work alike: a toll of 2.00 set at 300 s adds
        // 600 when the next row comes at 600 s.
        a += totals.lastTimeSavings * dt;
        break;
      case ManagedLanesEvalAttrAvsML: {
        const double v = externalSpeed(managedSpeedKmh);
        column.SetValueDouble(v);
        a += managedVehicles * v;
        // Weighted by vehicles, so busy rows count more: 10 vehicles at 80 and 30 at 60 add 800 +
        // 1800 = 2600, and 2600 / 40 gives a mean of 65 in the total row.
        break;
      }
      case ManagedLanesEvalAttrAvsGP: {
        const double v = externalSpeed(generalSpeedKmh);
        column.SetValueDouble(v);
        a += generalVehicles * v;
        break;
      }
      case ManagedLanesEvalAttrSOV:
        column.SetValueDouble(tollSOV);
        a += totals.lastTollSOV * dt;
        break;
      case ManagedLanesEvalAttrHOV2:
        column.SetValueDouble(tollHOV2);
        a += totals.lastTollHOV2 * dt;
        break;
      case ManagedLanesEvalAttrHOV3Plus:
        column.SetValueDouble(tollHOV3Plus);
        a += totals.lastTollHOV3Plus * dt;
        break;
      case ManagedLanesEvalAttrRevenue:
        column.SetValueDouble(revenue);
        a += revenue;
        break;
      default: ZUtils::PostAssert(kSource, 314, "void HOTLaneEvaluation::DoOutput(...)"); break;
    }
  }
  // Divisors of the average speeds in the total row; they must add the same vehicle numbers that
  // weighted the speeds above.
  totals.managedVehicles += managedVehicles;
  totals.generalVehicles += generalVehicles;
  // Stored only after the loop, since the loop still needs the values and the time of the previous
  // row.
  totals.lastTime = time;
  totals.lastTollSOV = tollSOV;
  totals.lastTollHOV2 = tollHOV2;
  totals.lastTollHOV3Plus = tollHOV3Plus;
  totals.lastTimeSavings = savings;
  WriteColumnValuesLine(file_, columns_, true);
  // Class counts start again for the next row; the entries themselves stay in the maps.
  for (auto& [number, count] : managedCounts_[facility]) count = 0;
  for (auto& [number, count] : generalCounts_[facility]) count = 0;
}

void HOTLaneEvaluation::TotalDataOutput() {
  if (!file_) return;
  write(file_, L"\n");
  for (const auto& [facility, totals] : totals_) FacilityTotalDataOutput(facility, totals);
}

// Writes the total row of one facility from its accumulators, which must match the column list in
// size because they are read by the same index.
void HOTLaneEvaluation::FacilityTotalDataOutput(uint32_t facility, const TotalData& totals) {
  if (totals.accumulators.size() != columns_.size()) {
    ZUtils::PostAssert(kSource, 336, "void HOTLaneEvaluation::FacilityTotalDataOutput(...)");
    return;
  }
  // A copy, because some cells change their type to text below, which must not reach the shared
  // column list.
  ColumnList columns = columns_;
  // Time of the facility's last row, taken as the length of the whole period.
  const double period = totals.lastTime;
  // Means over time need a time span: a facility whose only row was written
  // at the start shows them empty rather than divided by zero.
  auto timeMean = [&](ColumnInfoT& column, double accumulator) {
    if (period > 0.0) {
      const double mean = accumulator / period;
      // Keeps whole numbers in an integer column such as the time savings: a mean of 3.7 is shown
      // as 3.
      if (column.type == ColumnType::Integer) column.SetValueLong(static_cast<uint32_t>(std::trunc(mean)));
      else column.SetValueDouble(mean);
    } else {
      column.type = ColumnType::String;
      column.SetValueString(std::wstring());
    }
  };
  for (std::size_t i = 0; i < columns.size(); ++i) {
    ColumnInfoT& column = columns[i];
    const double a = totals.accumulators[i];
    switch (column.index) {
      case ManagedLanesEvalAttrTime:
        // The time cell carries the label of the row, so this column becomes text.
        column.type = ColumnType::String;
        column.SetValueString(tr(L"Total"));
        break;
      case ManagedLanesEvalAttrFacilityNo: column.SetValueLong(facility); break;
      case ManagedLanesEvalAttrVehML:
      // Counts are summed as floating-point numbers and turned back into integers for the column.
      case ManagedLanesEvalAttrVehGP: column.SetValueLong(static_cast<uint32_t>(std::trunc(a))); break;
      case ManagedLanesEvalAttrTTS:
      case ManagedLanesEvalAttrSOV:
      case ManagedLanesEvalAttrHOV2:
      case ManagedLanesEvalAttrHOV3Plus: timeMean(column, a); break;
      case ManagedLanesEvalAttrAvsML:
        // Vehicle-weighted mean; without any vehicle the speed is shown as 0 instead of dividing
        // by zero.
        column.SetValueDouble(totals.managedVehicles > 0.0 ? a / totals.managedVehicles : 0.0);
        break;
      case ManagedLanesEvalAttrAvsGP:
        column.SetValueDouble(totals.generalVehicles > 0.0 ? a / totals.generalVehicles : 0.0);
        break;
      case ManagedLanesEvalAttrRevenue: column.SetValueDouble(a); break;
      default: ZUtils::PostAssert(kSource, 388, "void HOTLaneEvaluation::FacilityTotalDataOutput(...)"); break;
    }
  }
  WriteColumnValuesLine(file_, columns, true);
}

}  // namespace zolvan::evaluation
