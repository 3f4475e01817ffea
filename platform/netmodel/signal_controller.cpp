#include "platform/netmodel/signal_controller.h"

#include <set>

namespace {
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
}

CWTTConfiguration::CWTTConfiguration() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CWTTConfiguration, "wttConfig", "wttConfigs") {
  using W = CWTTConfiguration;
  t.Attr("name", &W::name, std::string());
  t.Enum("protocol", &W::protocol, WTTProtocolSignalTimesTable, {{1, "scDetRecord"}, {2, "signalTimesTable"}});
  t.Attr("typeCode", &W::typeCode, 0);
  t.Attr("numberFrom", &W::numberFrom, 0u);
  t.Attr("numberTo", &W::numberTo, 0u);
  t.Children("formats", "wttValueFormat", &W::formats);
}

const CWTTValueFormat* CWTTConfiguration::GetFormat(int32_t value) const {
  for (const auto& f : formats)
    if (f->Covers(value)) return f.get();
  return nullptr;
}

CSignalGroup::CSignalGroup() { GetAttrIF().ApplyDefaults(this); }

void CSignalGroup::SetOwner(CSignalController* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->sigGrps.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CSignalGroup, "signalGroup", "signalGroups") {
  using G = CSignalGroup;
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
  t.Children("sigGrps", "signalGroup", &C::sigGrps);
  t.Children("wttConfigs", "wttConfig", &C::wttConfigs);
}

CSignalGroup& CSignalController::AddSignalGroup(uint32_t groupNo) {
  auto g = std::make_unique<CSignalGroup>();
  g->SetOwner(this);
  g->no = groupNo;
  sigGrps.push_back(std::move(g));
  return *sigGrps.back();
}

const CWTTConfiguration* CSignalController::FindWTTConfiguration(const std::string& configName, uint32_t number,
                                                                WTTProtocolType protocol) const {
  for (const auto& w : wttConfigs)
    if (w->name == configName && w->protocol == protocol && w->numberFrom <= number && number <= w->numberTo)
      return w.get();
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> CSignalController::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  for (const auto& w : wttConfigs) {
    if (w->numberTo < w->numberFrom)
      problems.push_back({"wttConfigs", "numberTo not below numberFrom in configuration \"" + w->name + "\""});
    for (const auto& f : w->formats)
      if (f->upper < f->lower)
        problems.push_back({"wttConfigs", "upper not below lower in a value format of configuration \"" + w->name +
                                              "\""});
  }
  std::set<uint32_t> numbers;
  for (const auto& g : sigGrps) {
    if (!numbers.insert(g->no).second)
      problems.push_back({"sigGrps", "signal group numbers used once per controller, got " + std::to_string(g->no) +
                                         " twice"});
  }
  if (type == SignalControllerTypeFixedTime && !(cycleTime > 0))
    problems.push_back({"cycleTime", "a cycle time above 0 for a fixed-time controller"});
  return problems;
}
