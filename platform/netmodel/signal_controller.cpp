/*
 * Implements signal controllers with their signal groups, value-type configurations and output
 * elements. The rows of the signal-times table and the columns of the record come either from the
 * controller's own element lists or, when such a list is empty, from a default layout built from
 * its groups, detector ports and calling points. Both ways look configurations up by name, number
 * and protocol, first in the controller and then among shared standard ones. The consistency check
 * runs the same resolving pass as the output, so both apply the same rules to an element.
 */
#include "platform/netmodel/signal_controller.h"

#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"

#include <limits>
#include <set>
#include <utility>

namespace {
// These values reach new objects through ApplyDefaults in the constructors. The zeros in the
// header's member initializers are therefore not the defaults: a new signal group has 3 s of
// amber, not 0.
constexpr double kDefaultAmberS = 3.0;
constexpr double kDefaultRedAmberS = 1.0;
constexpr double kDefaultMinGreenS = 5.0;
constexpr double kDefaultCycleTimeS = 90.0;
constexpr uint32_t kDefaultSwitchingFrequency = 1;
constexpr int32_t kDefaultProgramNo = 1;
}  // namespace

CWTTValueFormat::CWTTValueFormat() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CWTTValueFormat, "wttValueFormat", "wttValueFormats") {
  t.Attr("lower", &CWTTValueFormat::lower, 0);
  t.Attr("upper", &CWTTValueFormat::upper, 0);
  t.Attr("showValue", &CWTTValueFormat::showValue, false);
  t.Attr("text", &CWTTValueFormat::text, std::string());
  t.Attr("fillColour", &CWTTValueFormat::fillColour, kWTTNoColour);
  t.Attr("lineColour", &CWTTValueFormat::lineColour, kWTTNoColour);
  t.Attr("borderColour", &CWTTValueFormat::borderColour, kWTTNoColour);
}

CWTTConfiguration::CWTTConfiguration() { GetAttrIF().ApplyDefaults(this); }

void CWTTConfiguration::SetOwner(CSignalController* owner) {
  // The place is the current list size plus one, so the owner must be set before the configuration
  // is appended: with two in the list, the new one gets place 3. Set after appending, it would get
  // 4. The owner must not be null.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->wttConfigs.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CWTTConfiguration, "wttConfig", "wttConfigs") {
  using W = CWTTConfiguration;
  t.Attr("name", &W::name, std::string());
  t.Enum("protocol", &W::protocol, WTTProtocolSignalTimesTable, {{1, "scDetRecord"}, {2, "signalTimesTable"}});
  t.Attr("typeCode", &W::typeCode, 0);
  t.Enum("category", &W::category, WTTConfigurationCategoryGeneral,
         {{0, "general"}, {3, "signalGroup"}, {4, "detector"}, {5, "ptCallingPoint"}});
  t.Attr("shortName", &W::shortName, std::string());
  t.Attr("longName", &W::longName, std::string());
  t.Attr("numberFrom", &W::numberFrom, 0u);
  t.Attr("numberTo", &W::numberTo, 0u);
  // A record cell holds at most 11 characters.
  t.Attr("columnWidth", &W::columnWidth, 1).Min(1.0).Max(11.0);
  t.Children("formats", "wttValueFormat", &W::formats);
}

CSignalOutputConfigurationElement::CSignalOutputConfigurationElement() { GetAttrIF().ApplyDefaults(this); }

// The place passed here is a mere 0, because GetCombinedKey searches the controller's lists for
// the real one.
void CSignalOutputConfigurationElement::SetOwner(CSignalController* owner) { SetOwnerAt(owner, 0); }

// Compares addresses to find the element, so the key follows insertions and removals without any
// update. The second entry of scDetRecordConfig in controller 4 gets {4, 1, 2}. The cost is a walk
// through both lists on each call.
CNetObjectKey CSignalOutputConfigurationElement::GetCombinedKey() const {
  const CSignalController* controller = GetOwner();
  if (!controller) return CNetObjectKey(GetTypeNumber(), {0u, 0u, 0u});
  for (const auto& [protocol, list] : {std::pair{WTTProtocolSCDetRecord, &controller->scDetRecordConfig},
                                       std::pair{WTTProtocolSignalTimesTable, &controller->sigTimesTblConfig}})
    for (std::size_t i = 0; i < list->size(); ++i)
      if ((*list)[i].get() == this)
        return CNetObjectKey(GetTypeNumber(), {controller->GetNo(), static_cast<uint32_t>(protocol),
                                               static_cast<uint32_t>(i + 1)});
  // The element has an owner but is in neither list, for example before it is appended. Protocol 0
  // and place 0 do not occur for listed elements, but unlisted elements of one controller share
  // this key.
  return CNetObjectKey(GetTypeNumber(), {controller->GetNo(), 0u, 0u});
}

ZOLVAN_DEFINE_ATTR_TABLE(CSignalOutputConfigurationElement, "signalOutputConfigElement",
                         "signalOutputConfigElements") {
  using E = CSignalOutputConfigurationElement;
  t.Attr("no", &E::no, 0u);
  t.Attr("ownText", &E::ownText, std::string());
  t.Attr("signalGroup", &E::signalGroup, 0u);
  t.Attr("configName", &E::configName, std::string());
}

// Ranges may overlap, and then the list order decides: with 0 to 10 ahead of 5 to 20, the value 7
// takes the first format. Reordering the formats can thus change what is shown.
const CWTTValueFormat* CWTTConfiguration::GetFormat(int32_t value) const {
  for (const auto& f : formats)
    if (f->Covers(value)) return f.get();
  return nullptr;
}

CSignalGroup::CSignalGroup() { GetAttrIF().ApplyDefaults(this); }

void CSignalGroup::SetOwner(CSignalController* owner) {
  // As with the configurations, this counts the groups already in the list, so it has to run
  // before the group is appended.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->sigGrps.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CSignalGroup, "signalGroup", "signalGroups") {
  using G = CSignalGroup;
  // Group numbers start at 1, which leaves 0 free to mean "no group named" in the signalGroup of
  // an output element. The standard "SG" configuration starts at 1 too.
  t.Attr("no", &G::no, 0u).Min(1.0);
  t.Attr("name", &G::name, std::string());
  t.Enum("type", &G::type, SignalGroupTypeNormal, {{1, "normal"}, {2, "greenArrow"}, {3, "flashing"}});
  t.Attr("minGreen", &G::minGreen, kDefaultMinGreenS, "s").Min(0.0);
  t.Attr("minRed", &G::minRed, 0.0, "s").Min(0.0);
  t.Attr("amber", &G::amber, kDefaultAmberS, "s").Min(0.0);
  t.Attr("redAmber", &G::redAmber, kDefaultRedAmberS, "s").Min(0.0);
  t.Attr("flashGreen", &G::flashGreen, 0.0, "s").Min(0.0);
}

uint32_t CSignalGroup::GetSignalControllerKey() const { return GetOwner() ? GetOwner()->GetNo() : 0u; }

// If a number occurs twice, the group earlier in the list is found; CheckConsistency reports the
// duplicate.
CSignalGroup* CSignalControllerBase::GetSignalGroup(uint32_t groupNo) const {
  for (const auto& g : sigGrps)
    if (g->no == groupNo) return g.get();
  return nullptr;
}

CSignalController::CSignalController() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CSignalController, "signalController", "signalControllers") {
  using C = CSignalController;
  t.Attr("no", &C::no, 0u).Key();
  t.Attr("name", &C::name, std::string());
  t.Enum("type", &C::type, SignalControllerTypeFixedTime,
         {{1, "fixedTime"}, {2, "quill"}, {3, "vestra"}, {4, "barrow"}, {5, "scats"}, {6, "lisa"}, {7, "scoot"},
          {8, "econolite"}, {9, "vsPlus"}, {10, "trends"}, {11, "mcCain"}, {12, "d4"}, {13, "external"}});
  t.Attr("active", &C::active, true);
  t.Attr("variableCycle", &C::variableCycle, false);
  // Up to a day: no signal program is longer, and the evaluations count the
  // cycles of a run in whole numbers.
  t.Attr("cycleTime", &C::cycleTime, kDefaultCycleTimeS, "s").Min(0.0).Max(86400.0);
  t.Attr("offset", &C::offset, 0.0, "s").Min(0.0).Max(86400.0);
  t.Attr("progNo", &C::progNo, kDefaultProgramNo);
  t.Attr("switchingFrequency", &C::switchingFrequency, kDefaultSwitchingFrequency).Min(1.0);
  t.Attr("programFile", &C::programFile, std::string());
  t.Attr("dialogDllFile", &C::dialogDllFile, std::string());
  t.Attr("supplyFile1", &C::supplyFile1, std::string());
  t.Attr("supplyFile2", &C::supplyFile2, std::string());
  t.Attr("supplyFile3", &C::supplyFile3, std::string());
  t.Attr("scDetRecordFile", &C::scDetRecordFile, std::string());
  t.Attr("wttShortNames", &C::wttShortNames, true);
  t.Children("sigGrps", "signalGroup", &C::sigGrps);
  t.Children("wttConfigs", "wttConfig", &C::wttConfigs);
  t.Children("sigTimesTblConfig", "signalOutputConfigElement", &C::sigTimesTblConfig);
  t.Children("scDetRecordConfig", "signalOutputConfigElement", &C::scDetRecordConfig);
}

// The number is taken as given, without a look for a group that already has it. The returned
// reference is to the heap object, so it stays valid when sigGrps grows, until the group itself is
// removed.
CSignalGroup& CSignalController::AddSignalGroup(uint32_t groupNo) {
  auto g = std::make_unique<CSignalGroup>();
  g->SetOwner(this);
  g->no = groupNo;
  sigGrps.push_back(std::move(g));
  return *sigGrps.back();
}

// Configurations may share a name when their ranges differ: with "X" for 1 to 10 and "X" for 11 to
// 20, number 12 finds the second. Both bounds are included, and the first match in list order
// wins.
const CWTTConfiguration* CSignalController::FindWTTConfiguration(const std::string& configName, uint32_t number,
                                                                WTTProtocolType protocol) const {
  for (const auto& w : wttConfigs)
    if (w->name == configName && w->protocol == protocol && w->numberFrom <= number && number <= w->numberTo)
      return w.get();
  return nullptr;
}

namespace {

// Upper bound of an open-ended range; the comparison with numberTo includes it, so the largest
// number is covered as well.
constexpr uint32_t kAnyNumber = std::numeric_limits<uint32_t>::max();
// The detector type of a public-transport calling point.
constexpr int32_t kDetectorTypePTCallingPoint = 4;

std::unique_ptr<CWTTConfiguration> standard(const char* name, WTTProtocolType protocol, int32_t typeCode,
                                            WTTConfigurationCategoryType category, uint32_t from, uint32_t to,
                                            int32_t width) {
  auto c = std::make_unique<CWTTConfiguration>();
  c->name = name;
  // Blanks and bars have no title; the others show their name either way.
  if (typeCode != kWTTTypeBlank && typeCode != kWTTTypeBar) c->shortName = c->longName = name;
  c->protocol = protocol;
  c->typeCode = typeCode;
  c->category = category;
  c->numberFrom = from;
  c->numberTo = to;
  c->columnWidth = width;
  return c;
}

// The configurations the simulator fills itself, available to every
// controller by these names.
const std::vector<std::unique_ptr<CWTTConfiguration>>& standardConfigurations() {
  // Built once on the first call and then shared by all controllers. The entries have no owner and
  // are not changed afterwards, so the plain pointers handed out in output elements stay valid
  // when a controller goes.
  static const std::vector<std::unique_ptr<CWTTConfiguration>> all = [] {
    constexpr int32_t kSecondWidth = 7;
    std::vector<std::unique_ptr<CWTTConfiguration>> c;
    for (WTTProtocolType p : {WTTProtocolSCDetRecord, WTTProtocolSignalTimesTable}) {
      // The range 0 to 0 of blanks, bars and times means that an element naming one of them
      // resolves only with number 0. An element "SimSek" with number 5 finds no standard
      // configuration.
      c.push_back(standard("", p, kWTTTypeBlank, WTTConfigurationCategoryGeneral, 0, 0, 1));
      c.push_back(standard("|", p, kWTTTypeBar, WTTConfigurationCategoryGeneral, 0, 0, 1));
      c.push_back(standard("SimSek", p, kWTTTypeSimulationSecond, WTTConfigurationCategoryGeneral, 0, 0, kSecondWidth));
      c.push_back(standard("UmlSek", p, kWTTTypeCycleSecond, WTTConfigurationCategoryGeneral, 0, 0, kSecondWidth));
      c.push_back(standard("SG", p, kWTTTypeSignalGroup, WTTConfigurationCategorySignalGroup, 1, kAnyNumber, 1));
      c.push_back(standard("D", p, kWTTTypeDetector, WTTConfigurationCategoryDetector, 0, kAnyNumber, 1));
    }
    // The record heads its calling-point columns "M", the chart its rows "MP".
    c.push_back(standard("M", WTTProtocolSCDetRecord, kWTTTypePTCallingPoint, WTTConfigurationCategoryPTCallingPoint,
                         0, kAnyNumber, 1));
    c.push_back(standard("MP", WTTProtocolSignalTimesTable, kWTTTypePTCallingPoint,
                         WTTConfigurationCategoryPTCallingPoint, 0, kAnyNumber, 1));
    return c;
  }();
  return all;
}

// The ports of the controller's detectors and of the network's calling
// points, ascending.
void detectorPorts(const CSignalController& sc, std::set<uint32_t>& ports, std::set<uint32_t>& callingPoints) {
  // The sets sort the ports and merge detectors that share one, so a port gives a single row.
  // Without a network both sets stay as they were passed in.
  const CNetworkBase* net = sc.GetNetwork();
  if (net == nullptr) return;
  for (const CDetector& d : net->GetManager<CDetector>()) {
    // A calling point reports under no controller: every controller shows it.
    if (d.type == kDetectorTypePTCallingPoint) callingPoints.insert(d.GetPortNo());
    else if (d.GetSignalControllerKey() == sc.GetNo()) ports.insert(d.GetPortNo());
  }
}

// The lookup tries the controller's own configurations first, so one of its own named "SG" that
// covers the number replaces the standard one even in the default layout. The group is filled in
// only if the configuration found has the signal-group type code. The name, number and protocol
// must resolve, since the type code is read at once.
SignalOutputElement element(const CSignalController& sc, uint32_t number, const char* config,
                            WTTProtocolType protocol) {
  SignalOutputElement e;
  e.number = number;
  e.config = sc.ResolveWTTConfiguration(config, number, protocol);
  if (e.config->typeCode == kWTTTypeSignalGroup) e.group = sc.GetSignalGroup(number);
  return e;
}

// What the elements of `own` become. An element that does not resolve (a
// network the reader refuses, or one edited since) is left out; with
// `problem` the first such element ends the pass and is described there.
std::vector<SignalOutputElement> resolve(const CSignalController& sc,
                                         const std::vector<std::unique_ptr<CSignalOutputConfigurationElement>>& own,
                                         WTTProtocolType protocol, std::string* problem) {
  std::set<uint32_t> ports;
  std::set<uint32_t> callingPoints;
  detectorPorts(sc, ports, callingPoints);
  std::vector<SignalOutputElement> elements;
  // Returns true when the caller must stop, which is the case when a problem text is wanted.
  // Otherwise it returns false, and the caller skips just this element and goes on.
  auto fail = [problem](const std::string& text) {
    if (problem != nullptr) *problem = text;
    return problem != nullptr;
  };
  for (const auto& o : own) {
    // The place is computed from the address of o inside own, so o must remain a reference to the
    // list entry; a copy would have an unrelated address. The third entry reads "element 3".
    const std::string which = " for element " + std::to_string(&o - own.data() + 1) + " (configName \"" +
                              o->configName + "\", no " + std::to_string(o->no) + ")";
    SignalOutputElement e;
    e.number = o->no;
    e.ownText = o->ownText;
    e.config = sc.ResolveWTTConfiguration(o->configName, o->no, protocol);
    if (e.config == nullptr) {
      if (fail("a value-type configuration of this name and protocol holding the number" + which)) return {};
      continue;
    }
    // Type code or category alone is enough to make a group row, so a controller's own type code
    // in the signal-group category also needs an existing group.
    const bool groupRow = e.config->typeCode == kWTTTypeSignalGroup ||
                          e.config->category == WTTConfigurationCategorySignalGroup;
    if (o->signalGroup != 0 || groupRow) {
      // A group named explicitly wins over the row number: number 5 with signalGroup 2 shows group
      // 2, and with signalGroup 0 it shows group 5. A detector row may name a group as well, which
      // then must exist; with 0 it gets none.
      const uint32_t g = o->signalGroup != 0 ? o->signalGroup : o->no;
      e.group = sc.GetSignalGroup(g);
      if (e.group == nullptr) {
        if (fail("a signal group of the controller" + which + ", got " + std::to_string(g))) return {};
        continue;
      }
    }
    const bool detectorRow =
        e.config->typeCode == kWTTTypeDetector || e.config->category == WTTConfigurationCategoryDetector;
    const bool pointRow =
        e.config->typeCode == kWTTTypePTCallingPoint || e.config->category == WTTConfigurationCategoryPTCallingPoint;
    // Only ports of this controller's detectors count here, so a port that exists solely at
    // another controller fails. Calling points are held in the separate set tested next.
    if (detectorRow && !ports.contains(o->no)) {
      if (fail("a detector port of the controller" + which + ", got " + std::to_string(o->no))) return {};
      continue;
    }
    if (pointRow && !callingPoints.contains(o->no)) {
      if (fail("the port of a PT calling point" + which + ", got " + std::to_string(o->no))) return {};
      continue;
    }
    elements.push_back(std::move(e));
  }
  return elements;
}

}  // namespace

const CWTTConfiguration* CSignalController::ResolveWTTConfiguration(const std::string& configName, uint32_t number,
                                                                   WTTProtocolType protocol) const {
  // A controller's own configuration hides a standard one of the same name only for the numbers in
  // its range; other numbers still reach the standard one.
  if (const CWTTConfiguration* own = FindWTTConfiguration(configName, number, protocol)) return own;
  for (const auto& w : standardConfigurations())
    if (w->name == configName && w->protocol == protocol && w->numberFrom <= number && number <= w->numberTo)
      return w.get();
  return nullptr;
}

std::vector<SignalOutputElement> CSignalController::GetSignalTimesTableConfiguration() const {
  // The list being non-empty decides, not what it resolves to: if no element resolves, the table
  // is empty and does not fall back to the default rows.
  if (!sigTimesTblConfig.empty()) return resolve(*this, sigTimesTblConfig, WTTProtocolSignalTimesTable, nullptr);
  std::set<uint32_t> ports;
  std::set<uint32_t> callingPoints;
  detectorPorts(*this, ports, callingPoints);
  std::vector<SignalOutputElement> rows;
  // Groups keep their list order, while ports and calling points come ascending from the sets.
  // Groups 2 and 1, ports 12 and 11 and calling point 5 give SG 2, SG 1, D 11, D 12, MP 5.
  for (const auto& g : sigGrps) rows.push_back(element(*this, g->no, "SG", WTTProtocolSignalTimesTable));
  for (uint32_t port : ports) rows.push_back(element(*this, port, "D", WTTProtocolSignalTimesTable));
  for (uint32_t point : callingPoints) rows.push_back(element(*this, point, "MP", WTTProtocolSignalTimesTable));
  return rows;
}

std::vector<SignalOutputElement> CSignalController::GetSCDetRecordConfiguration() const {
  if (!scDetRecordConfig.empty()) return resolve(*this, scDetRecordConfig, WTTProtocolSCDetRecord, nullptr);
  std::set<uint32_t> ports;
  std::set<uint32_t> callingPoints;
  detectorPorts(*this, ports, callingPoints);
  std::vector<SignalOutputElement> columns;
  columns.push_back(element(*this, 0, "SimSek", WTTProtocolSCDetRecord));
  columns.push_back(element(*this, 0, "UmlSek", WTTProtocolSCDetRecord));
  columns.push_back(element(*this, 0, "", WTTProtocolSCDetRecord));
  for (const auto& g : sigGrps) columns.push_back(element(*this, g->no, "SG", WTTProtocolSCDetRecord));
  // Each bar is added only when columns follow it, so the record never ends in one. Groups 1 and 2
  // with port 11 and no calling point give seven columns: both times, the blank, two groups, a bar
  // and the port.
  if (!ports.empty()) columns.push_back(element(*this, 0, "|", WTTProtocolSCDetRecord));
  for (uint32_t port : ports) columns.push_back(element(*this, port, "D", WTTProtocolSCDetRecord));
  if (!callingPoints.empty()) columns.push_back(element(*this, 0, "|", WTTProtocolSCDetRecord));
  for (uint32_t point : callingPoints) columns.push_back(element(*this, point, "M", WTTProtocolSCDetRecord));
  return columns;
}

std::vector<std::pair<std::string, std::string>> CSignalController::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  std::string problem;
  // Only the problem text matters here; the elements are dropped. The pass ends at the first
  // failure, so each list adds at most one problem, and an empty list adds none.
  resolve(*this, sigTimesTblConfig, WTTProtocolSignalTimesTable, &problem);
  if (!problem.empty()) problems.push_back({"sigTimesTblConfig", problem});
  // The pass writes the text only on failure, so without this reset a problem of the first list
  // would be reported again for the second.
  problem.clear();
  resolve(*this, scDetRecordConfig, WTTProtocolSCDetRecord, &problem);
  if (!problem.empty()) problems.push_back({"scDetRecordConfig", problem});
  for (const auto& w : wttConfigs) {
    // Equal bounds are valid and cover a single number; the value formats below follow the same
    // rule.
    if (w->numberTo < w->numberFrom)
      problems.push_back({"wttConfigs", "numberTo not below numberFrom in configuration \"" + w->name + "\""});
    for (const auto& f : w->formats)
      if (f->upper < f->lower)
        problems.push_back({"wttConfigs", "upper not below lower in a value format of configuration \"" + w->name +
                                              "\""});
  }
  std::set<uint32_t> numbers;
  for (const auto& g : sigGrps) {
    // The insertion fails for a number already seen, so each repetition adds a problem: groups 1,
    // 2, 2, 2 give two.
    if (!numbers.insert(g->no).second)
      problems.push_back({"sigGrps", "signal group numbers used once per controller, got " + std::to_string(g->no) +
                                         " twice"});
  }
  // Written as a negation so that a cycle time that is not a number is reported too. Other
  // controller types may keep 0, which stands for no fixed cycle.
  if (type == SignalControllerTypeFixedTime && !(cycleTime > 0))
    problems.push_back({"cycleTime", "a cycle time above 0 for a fixed-time controller"});
  return problems;
}
