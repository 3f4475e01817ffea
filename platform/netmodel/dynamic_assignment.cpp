/*
 * Describes the dynamic assignment's settings, its matrix demands and its alternative path
 * searches as attribute tables, and derives a few values from them. Each constructor applies its
 * table's defaults, so the table, not the member initializer, decides the starting value. The
 * tables hold units and limits of single attributes; rules that span several attributes sit in
 * CheckConsistency, which returns pairs of attribute name and message and changes nothing.
 */
#include "platform/netmodel/dynamic_assignment.h"

#include "platform/netmodel/vehicle_composition.h"
#include "platform/zutils/text_conversion.h"

namespace {
// Shared by the four file name getters, so they all read the stored text as UTF-8. Joining a
// relative name to the network file's folder is left to the caller.
ZUtils::CMetaFilename MetaFilenameOf(const std::string& text) {
  return ZUtils::CMetaFilename(ZUtils::Utf8ToWide(text));
}
}  // namespace

CDynamicAssignment::CDynamicAssignment() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDynamicAssignment, "dynamicAssignment", "") {
  using D = CDynamicAssignment;
  t.Attr("useDynAssign", &D::useDynAssign, false);
  t.Attr("useMatrices", &D::useMatrices, false);
  t.Attr("useTripChains", &D::useTripChains, false);
  t.Attr("tripChainFile", &D::tripChainFile, std::string());
  t.Attr(kDynamicAssignmentScaleTotalVolumePercentageAttr, &D::scaleTotVolPerc, 100.0, "%").Min(0.0);
  t.Attr(kDynamicAssignmentEvaluationIntervalAttr, &D::evalInt, 600, "s").Min(1);
  t.Attr(kDynamicAssignmentSearchNewPathsAttr, &D::searchNewPaths, true);
  t.Attr(kDynamicAssignmentStorePathsAndVolumesAttr, &D::storePathsAndVols, true);
  t.Attr("storeCosts", &D::storeCosts, true);
  t.Attr(kDynamicAssignmentPathFileAttr, &D::pathFile, std::string());
  t.Attr(kDynamicAssignmentCostFileAttr, &D::costFile, std::string());
  t.Attr("createFileCopies", &D::createFileCopies, false);
  t.Attr("allRelations", &D::allRelations, false);
  t.Attr("limitPaths", &D::limitPaths, false);
  t.Attr("maxPaths", &D::maxPaths, 999u).Min(1);
  t.Attr("deletePoorPaths", &D::deletePoorPaths, false);
  // A percentage on top of the best cost: at 75, a best path of cost 200 puts the limit at 350.
  // detourFactor is a plain factor instead, hence its minimum of 1.
  t.Attr("poorPathFactor", &D::poorPathFactor, 75.0, "%").Min(0.0);
  t.Attr("detour", &D::detour, false);
  t.Attr("detourFactor", &D::detourFactor, 2.5).Min(1.0);
  t.Attr("edgeCheck", &D::edgeCheck, false);
  // The numbers must match the values of DynAssignSmoothing, since they tie each text to its enum
  // value.
  t.Enum("smoothMethod", &D::smoothMethod, DynAssignSmoothingSuccessiveAverages,
         {{1, "fixedFactor"}, {2, "successiveAverages"}});
  t.Attr("smoothFactor", &D::smoothFactor, 0.2).Min(0.0).Max(1.0);
  t.Attr("msaOffset", &D::msaOffset, 0).Min(0);
  t.Attr("lengthThreshold", &D::lengthThreshold, 0.0, "m").Min(0.0);
  t.Attr("kirchhoffExp", &D::kirchhoffExp, 3.5).Min(0.0);
  t.Attr("overlap", &D::overlap, true);
  t.Attr("useLogit", &D::useLogit, false);
  t.Attr("logitScale", &D::logitScale, 1.0);
  t.Attr("logitLowerLimit", &D::logitLowerLimit, 0.0001).Min(0.0).Max(1.0);
  t.Attr("stochastic", &D::stochastic, false);
  t.Attr("stochasticSpread", &D::stochasticSpread, 0.0).Min(0.0);
  t.Attr("stochasticCount", &D::stochasticCount, 0u);
  t.Attr("altSearchFactor", &D::altSearchFactor, 0.0).Min(0.0);
  t.Attr("altSearchCount", &D::altSearchCount, 0u);
  t.Attr("routeGuid1Int", &D::routeGuid1Int, 600, "s").Min(1);
  t.Attr("routeGuid1Offset", &D::routeGuid1Offset, 0, "s").Min(0);
  t.Attr("routeGuid1Strategy", &D::routeGuid1Strategy, 1).Min(1);
  t.Attr("routeGuid2Int", &D::routeGuid2Int, 600, "s").Min(1);
  t.Attr("routeGuid2Offset", &D::routeGuid2Offset, 0, "s").Min(0);
  t.Attr("routeGuid2Strategy", &D::routeGuid2Strategy, 1).Min(1);
  t.Attr("convTravTmPaths", &D::convTravTmPaths, false);
  t.Attr("convTravTmPathsVal", &D::convTravTmPathsVal, 5.0, "%").Min(0.0);
  t.Attr("convTravTmEdges", &D::convTravTmEdges, false);
  t.Attr("convTravTmEdgesVal", &D::convTravTmEdgesVal, 5.0, "%").Min(0.0);
  t.Attr("convVolEdges", &D::convVolEdges, false);
  // Carries no unit because this threshold is a number of vehicles, unlike the two percentages
  // above.
  t.Attr("convVolEdgesVal", &D::convVolEdgesVal, 5.0).Min(0.0);
}

ZUtils::CMetaFilename CDynamicAssignment::GetCostFileName() const { return MetaFilenameOf(costFile); }
ZUtils::CMetaFilename CDynamicAssignment::GetPathFileName() const { return MetaFilenameOf(pathFile); }
ZUtils::CMetaFilename CDynamicAssignment::GetTripChainFileName() const { return MetaFilenameOf(tripChainFile); }

// Rounds up in integer arithmetic: with evalInt 600, a period of 3600 s gives 4199 / 600 = 6 and
// 3700 s gives 4299 / 600 = 7.
uint32_t CDynamicAssignment::GetNumberOfEvalTimeIntervals(int32_t simPeriod) const {
  // evalInt is a public member and can hold 0 despite the table's minimum; without this test the
  // next line would divide by zero.
  if (evalInt <= 0 || simPeriod <= 0) return 0;
  return static_cast<uint32_t>((simPeriod + evalInt - 1) / evalInt);
}

CDynAssignDemand::CDynAssignDemand() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDynAssignDemand, "dynAssignDemand", "dynAssignDemands") {
  t.Attr("no", &CDynAssignDemand::no, 0u).Key();
  t.Attr("matrixFile", &CDynAssignDemand::matrixFile, std::string());
  t.Ref("vehComp", &CDynAssignDemand::vehComp);
  t.Attr("fromTm", &CDynAssignDemand::fromTm, 0.0, "s").Min(0.0);
  t.Attr("toTm", &CDynAssignDemand::toTm, 3600.0, "s").Min(0.0);
  t.Attr("scale", &CDynAssignDemand::scale, 1.0).Min(0.0);
}

CAlternativePathSearch::CAlternativePathSearch() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CAlternativePathSearch, "alternativePathSearch", "alternativePathSearches") {
  using A = CAlternativePathSearch;
  t.Attr("no", &A::no, 0u).Key();
  // Zero means not set for the three numbers from here on, so a new object fails CheckConsistency
  // until toZone and one of the two origins are filled in.
  t.Attr("fromZone", &A::fromZone, 0u);
  t.Attr("decision", &A::decision, 0u);
  t.Attr("toZone", &A::toZone, 0u);
  t.Attr("factor", &A::factor, 1.5).Min(1.0);
  t.Attr("searches", &A::searches, 1u);
}

std::vector<std::pair<std::string, std::string>> CAlternativePathSearch::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (toZone == 0) problems.emplace_back("toZone", "an alternative path search needs a destination zone");
  // Equal results mean that both origins are missing or both are given, and either is a problem.
  // fromZone 3 with decision 0 compares false with true and passes.
  if ((fromZone == 0) == (decision == 0))
    problems.emplace_back("fromZone", "an alternative path search starts from an origin zone or from a decision");
  return problems;
}

ZUtils::CMetaFilename CDynAssignDemand::GetMatrixFile() const { return MetaFilenameOf(matrixFile); }

std::vector<std::pair<std::string, std::string>> CDynAssignDemand::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Equal times pass; a start of 3600 with an end of 1800 is reported.
  if (toTm < fromTm)
    problems.push_back({"toTm", "an end at or after the start " + AttrText::FormatDouble(fromTm) + " s, got " +
                                    AttrText::FormatDouble(toTm)});
  return problems;
}
