#pragma once
// CDynamicAssignment: the settings of the dynamic assignment, which routes
// the vehicles of origin-destination matrices and trip chains over paths
// between parking lots and learns the paths' costs over iterated runs.
// CDynAssignDemand: one matrix of that demand, with the vehicle composition
// its trips are drawn from and the time its trips depart in.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/zutils/meta_filename.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CVehicleComposition;

// Attribute names the program binds by name.
inline constexpr const char* kDynamicAssignmentEvaluationIntervalAttr = "evalInt";
inline constexpr const char* kDynamicAssignmentPathFileAttr = "pathFile";
inline constexpr const char* kDynamicAssignmentCostFileAttr = "costFile";
inline constexpr const char* kDynamicAssignmentSearchNewPathsAttr = "searchNewPaths";
inline constexpr const char* kDynamicAssignmentStorePathsAndVolumesAttr = "storePathsAndVols";
inline constexpr const char* kDynamicAssignmentScaleTotalVolumePercentageAttr = "scaleTotVolPerc";

// How the edge values of a run are smoothed with those of the runs before.
enum DynAssignSmoothing : int32_t { DynAssignSmoothingFixedFactor = 1, DynAssignSmoothingSuccessiveAverages = 2 };

class CDynamicAssignment : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CDynamicAssignment)

 public:
  CDynamicAssignment();

  // Demand.
  bool useDynAssign = false;         // the run inserts the demand below and routes it
  bool useMatrices = false;          // origin-destination matrices (CDynAssignDemand)
  bool useTripChains = false;        // the trip-chain file
  std::string tripChainFile;         // relative to the network file's folder
  double scaleTotVolPerc = 100.0;    // % of the demand inserted

  // Evaluation intervals: edge values and path volumes are kept per interval.
  int32_t evalInt = 600;  // s

  // Paths and the files that carry costs and paths from run to run.
  bool searchNewPaths = true;
  bool storePathsAndVols = true;
  bool storeCosts = true;
  std::string pathFile;  // empty: the run start names it after the network file
  std::string costFile;
  bool createFileCopies = false;  // numbered copies of the path and cost files at each run's end
  bool allRelations = false;       // search paths for every zone pair, not only those with demand
  bool limitPaths = false;         // at most maxPaths per origin and destination lot
  uint32_t maxPaths = 999;
  bool deletePoorPaths = false;    // drop paths much dearer than the best one
  double poorPathFactor = 75.0;    // % of cost above the best path that makes a path poor
  bool detour = false;             // drop paths that are detours of a cheaper one
  double detourFactor = 2.5;
  bool edgeCheck = false;          // match stored edges against a changed network

  // Smoothing of edge values and the choice among paths.
  DynAssignSmoothing smoothMethod = DynAssignSmoothingSuccessiveAverages;
  double smoothFactor = 0.2;       // fixed smoothing factor
  int32_t msaOffset = 0;           // runs counted before the first in the successive averages
  double lengthThreshold = 0.0;    // m, shorter edges are left out of the relative convergence measure
  double kirchhoffExp = 3.5;       // exponent of the cost-based path choice
  bool overlap = true;             // correct the choice for paths that share edges
  bool useLogit = false;           // logit path choice instead of the cost-based one
  double logitScale = 1.0;         // scale of the logit path choice
  double logitLowerLimit = 0.0001; // shares below this are dropped

  // Stochastic edge penalization and alternative path searches.
  bool stochastic = false;
  double stochasticSpread = 0.0;   // relative spread of the penalized edge values
  uint32_t stochasticCount = 0;    // searches per relation
  double altSearchFactor = 0.0;    // edge penalty of the alternative searches
  uint32_t altSearchCount = 0;

  // Route guidance of equipped vehicles, two systems.
  // The assignment's time step divides by the intervals, so they are
  // positive; a system without equipped vehicle types guides nobody.
  int32_t routeGuid1Int = 600;     // s between re-routings
  int32_t routeGuid1Offset = 0;    // s
  int32_t routeGuid1Strategy = 1;
  int32_t routeGuid2Int = 600;
  int32_t routeGuid2Offset = 0;
  int32_t routeGuid2Strategy = 1;

  // Convergence: the run counts as converged when every criterion switched
  // on holds.
  bool convTravTmPaths = false;    // path travel times change by less than the threshold
  double convTravTmPathsVal = 5.0; // %
  bool convTravTmEdges = false;    // edge travel times change by less than the threshold
  double convTravTmEdgesVal = 5.0; // %
  bool convVolEdges = false;       // edge volumes change by less than the threshold
  double convVolEdgesVal = 5.0;    // vehicles

  bool UseDynamicAssignment() const { return useDynAssign; }
  // The file names as given (relative to the network file's folder); empty
  // when not set.
  ZUtils::CMetaFilename GetCostFileName() const;
  ZUtils::CMetaFilename GetPathFileName() const;
  ZUtils::CMetaFilename GetTripChainFileName() const;
  // Number of evaluation intervals that cover a simulation period of
  // `simPeriod` s (the last one may be cut short by the period's end).
  uint32_t GetNumberOfEvalTimeIntervals(int32_t simPeriod) const;
};

class CDynAssignDemand : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CDynAssignDemand, kNetObjectTypeDynAssignDemand)

 public:
  CDynAssignDemand();

  std::string matrixFile;  // relative to the network file's folder
  CKeyRef<CVehicleComposition> vehComp;
  double fromTm = 0.0;  // s, simulation time the matrix's trips depart from
  double toTm = 3600.0; // s, ... until
  double scale = 1.0;   // factor on every cell of the matrix

  ZUtils::CMetaFilename GetMatrixFile() const;
  CVehicleComposition* GetVehicleComposition() const { return vehComp.get(); }
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

// An alternative path search of the assignment: the best path of each
// relation from the lots of `fromZone` (or from dynamic routing decision
// `decision`, when set) to the lots of `toZone` is made `factor` times
// dearer, search after search, until a new path turns up or `searches`
// searches are used up.
class CAlternativePathSearch : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CAlternativePathSearch, kNetObjectTypeAlternativePathSearch)

 public:
  CAlternativePathSearch();

  uint32_t fromZone = 0;  // 0: none (a decision's search)
  uint32_t decision = 0;  // dynamic routing decision; 0: a search between zones
  uint32_t toZone = 0;
  double factor = 1.5;
  uint32_t searches = 1;

  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
