// The assignment example run headless by an automation client as a
// multi-run: each run reads what the one before left and writes the cost
// and path files again, and the convergence file shows the runs settling.

#include "entry/automation.h"
#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "tests/common/network_file_run.h"
#include "platform/opcore/link_chain.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "run/simulation_events.h"
#include "tests/common/german_texts.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;


// The duality gaps of a convergence file, one per evaluation interval that
// has one (an interval without a gap leaves its field empty).
std::vector<double> dualityGaps(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && line.find("Duality gap") == std::string::npos) {
  }
  std::vector<double> gaps;
  while (std::getline(in, line)) {
    double from = 0.0;
    double to = 0.0;
    char gap[32] = {};
    if (std::sscanf(line.c_str(), "%lf; %lf; %31[^;]", &from, &to, gap) == 3) gaps.push_back(std::strtod(gap, nullptr));
  }
  return gaps;
}

// Edge entries of a convergence file whose travel time changed by 10 % or
// more against the run before, summed over the evaluation intervals.
int edgesThatMovedTenPercent(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && line.find("Reisezeitdifferenz") == std::string::npos) {
  }
  while (std::getline(in, line) && line != "Kanten:") {
  }
  int moved = 0;
  while (std::getline(in, line) && line != "Wege:") {
    std::istringstream fields(line);
    std::string field;
    for (int column = 0; std::getline(fields, field, ';'); ++column)
      if (column >= 3 && field.find_first_not_of(' ') != std::string::npos) moved += std::stoi(field);
  }
  return moved;
}

using PathRow = std::tuple<uint32_t, uint32_t, std::vector<uint32_t>>;  // origin, destination lot, edges

// The parking-lot path rows of a path file.
std::vector<PathRow> pathFileRows(const fs::path& file) {
  std::ifstream in(file);
  std::vector<PathRow> rows;
  bool inLots = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Routenentscheidungswege") break;
    if (line == "Parkplatzwege") {
      inLots = true;
      continue;
    }
    if (!inLots || line.empty()) continue;
    std::istringstream fields(line);
    uint32_t origin = 0;
    uint32_t destination = 0;
    uint32_t count = 0;
    fields >> origin >> destination >> count;
    std::vector<uint32_t> edges(count);
    for (uint32_t& edge : edges) fields >> edge;
    rows.emplace_back(origin, destination, edges);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The lot paths of the run's path sets that drive through the edge of a lot
// other than their own two: a path ends at a lot, it does not pass one.
int pathsThroughOtherLots() {
  const zolvan::assignment::PathSets& sets = zolvan::assignment::RunPathSets();
  std::set<int32_t> lotEdges;
  for (const auto& set : sets.lots) {
    if (!set->lot || !set->lot->HasZone() || set->onTurnEdge) continue;
    for (const std::set<uint32_t>* edges : {&set->startEdges, &set->endEdges})
      for (uint32_t edge : *edges) lotEdges.insert(static_cast<int32_t>(edge));
  }
  int through = 0;
  for (const auto& set : sets.lots)
    for (const zolvan::assignment::TParkpZiel& destination : set->destinations)
      for (const auto& path : destination.paths) {
        std::vector<int32_t> edges;
        for (const TListeLinks* e = path->edges; e; e = e->next) edges.push_back(e->pathLink->number);
        for (std::size_t i = 1; i + 1 < edges.size(); ++i)
          if (lotEdges.contains(edges[i])) {
            ++through;
            break;
          }
      }
  return through;
}

// The parking-lot paths that a run start reads from the path file, with
// the path search switched off; `through` takes pathsThroughOtherLots.
std::vector<PathRow> pathsReadBack(const fs::path& network, int* through = nullptr) {
  // Loading makes the network's folder the working folder; the caller
  // removes that folder, and a working folder that no longer exists would
  // fail every later test of this process that names a relative file.
  struct WorkingFolder {
    fs::path previous = fs::current_path();
    ~WorkingFolder() { fs::current_path(previous); }
  } keep;
  std::istringstream in("LoadNet " + network.string() + "\n");
  std::ostringstream out;
  zolvan::app::RunAutomation(in, out);
  std::vector<PathRow> rows;
  CNetwork* loaded = GetGlobalNetwork();
  EXPECT_EQ(out.str(), "OK\n");
  if (!loaded) return rows;
  loaded->GetDynamicAssignment().searchNewPaths = false;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(zolvan::run::StartSimulationRun(context));
  for (const auto& set : zolvan::assignment::RunPathSets().lots)
    for (const zolvan::assignment::TParkpZiel& destination : set->destinations)
      for (const auto& path : destination.paths) {
        std::vector<uint32_t> edges;
        for (const TListeLinks* e = path->edges; e; e = e->next)
          edges.push_back(static_cast<uint32_t>(e->pathLink->number));
        rows.emplace_back(set->lot->GetNo(), destination.lot->GetNo(), edges);
      }
  if (through) *through = pathsThroughOtherLots();
  zolvan::run::CleanUpSimulationData();
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(AssignmentExample, AMultiRunWritesTheCostAndPathFiles) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const fs::path folder = fs::temp_directory_path() / ("zolvan_assignment_example_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* extension : {".inpx", ".layx", ".fma"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/assignment" / (std::string("assignment") + extension),
                  folder / (std::string("assignment") + extension));
  const fs::path previous = fs::current_path();
  // Under the sanitizers each run lasts the first of the example's three
  // evaluation intervals, and six of the example's ten runs are made: the
  // runs still choose paths, write the files and settle (the sixth moves
  // the edges' travel times by less than a tenth of what the first does), at a
  // fifth of the full cost. The build without sanitizers runs the ten quarter
  // hours.
  constexpr int32_t kEvaluationIntervalS = 300;
  constexpr std::size_t kIntervals = 3;
  constexpr std::size_t kSanitizedIntervals = 1;
  constexpr std::size_t intervals = zolvan::testing::kSanitizedBuild ? kSanitizedIntervals : kIntervals;
  constexpr std::size_t kRuns = 10;  // the example's own number
  constexpr std::size_t kSanitizedRuns = 6;
  constexpr std::size_t runs = zolvan::testing::kSanitizedBuild ? kSanitizedRuns : kRuns;
  const std::string period =
      zolvan::testing::kSanitizedBuild
          ? "AttValue simulation 0 simPeriod " + std::to_string(kEvaluationIntervalS * intervals) +
                "\nAttValue simulation 0 numRuns " + std::to_string(runs) + "\n"
          : "";

  std::istringstream in("LoadNet " + (folder / "assignment.inpx").string() +
                        "\nAttValue simulation 0 useMaxSimSpeed true\n" + period + "RunContinuous\nExit\n");
  std::ostringstream out;
  {
    // Cars pull out of the zones' lots into passing traffic in every run.
    // Watched in the build without sanitizers, where the ten runs take
    // seconds; the example's single run is watched under them too.
    std::optional<zolvan::testing::ExpectNoBodyOverlaps> bodies;
    if (!zolvan::testing::kSanitizedBuild) bodies.emplace();
    zolvan::app::RunAutomation(in, out);
  }
  fs::current_path(previous);
  // What the program does once the session ends: the reserves, which hold
  // every record the runs released, go with the network data.
  zolvan::run::FreeNetworkData();

  std::istringstream answers(out.str());
  std::string line;
  std::vector<const char*> commands{"LoadNet", "AttValue"};
  if (!period.empty()) commands.push_back("AttValue simPeriod");
  if (!period.empty()) commands.push_back("AttValue numRuns");
  commands.push_back("RunContinuous");
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(std::getline(answers, line));
    EXPECT_EQ(line, "OK");
  }
  EXPECT_TRUE(fs::exists(folder / "assignment.bew"));
  // The path file, named after the network, carries the run's parking-lot
  // paths to the next run.
  std::ifstream pathFile(folder / "assignment.weg");
  ASSERT_TRUE(pathFile.is_open());
  bool inLotSection = false;
  std::size_t lotPaths = 0;
  while (std::getline(pathFile, line)) {
    if (line == "Routenentscheidungswege") break;
    if (inLotSection && !line.empty()) ++lotPaths;
    if (line == "Parkplatzwege") inLotSection = true;
  }
  EXPECT_TRUE(inLotSection);
  EXPECT_GT(lotPaths, 0u);

  // One convergence file per run; the runs move towards equilibrium.
  std::vector<fs::path> convergence;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".cva") convergence.push_back(entry.path());
  std::sort(convergence.begin(), convergence.end());
  ASSERT_EQ(convergence.size(), runs);
  // The first run measures edges it only knew by their lengths; from then
  // on the edges' travel times settle from run to run.
  // The first run knows one path per relation and, without a cost file,
  // values every interval as its first, by the edges' lengths: the gap of
  // every interval is 0.
  const std::vector<double> firstGaps = dualityGaps(convergence.front());
  EXPECT_EQ(firstGaps.size(), intervals);
  for (double gap : firstGaps) EXPECT_EQ(gap, 0.0) << "first run";
  const int movedFirst = edgesThatMovedTenPercent(convergence.front());
  const int movedLast = edgesThatMovedTenPercent(convergence.back());
  EXPECT_GT(movedFirst, 0);
  EXPECT_LT(movedLast * 10, movedFirst) << "the last run moved the edges' travel times far less than the first";
  // Every interval of the last run has vehicles on usable paths: its duality
  // gap is a number, and the paths' costs lie close together.
  const std::vector<double> gaps = dualityGaps(convergence.back());
  EXPECT_EQ(gaps.size(), intervals);
  for (double gap : gaps) {
    EXPECT_TRUE(std::isfinite(gap));
    EXPECT_LT(gap, 0.1);
  }
  // The second run is the first to choose between paths. From there the
  // gap does not rise (the file keeps two decimals: runs that have settled
  // show the same gap, give or take its last digit).
  constexpr double kLastDigit = 0.01;
  const std::vector<double> secondGaps = dualityGaps(convergence[1]);
  ASSERT_EQ(secondGaps.size(), gaps.size());
  for (std::size_t i = 0; i < gaps.size(); ++i)
    EXPECT_LE(gaps[i], secondGaps[i] + kLastDigit + 1e-9) << "interval " << i + 1;

  // The next run starts from the paths the file carries.
  const std::vector<PathRow> written = pathFileRows(folder / "assignment.weg");
  int through = -1;
  EXPECT_EQ(pathsReadBack(folder / "assignment.inpx", &through), written);
  EXPECT_EQ(through, 0) << "lot paths that drive through another lot";
  // The read-back run released its vehicles into the reserves.
  zolvan::run::FreeNetworkData();
  fs::current_path(previous);
  fs::remove_all(folder);
}

// A copy of the assignment example in a folder of its own: one run of
// `periodS`, its files beside it.
fs::path copyExample(const std::string& tag, int32_t periodS, const std::function<void(CNetwork&)>& change = {}) {
  const fs::path folder = fs::temp_directory_path() / ("zolvan_assignment_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/assignment/assignment.fma", folder / "assignment.fma");
  CNetwork net;
  ReadNetworkFile((fs::path(ZOLVAN_SOURCE_DIR) / "examples/assignment/assignment.inpx").string(), net);
  net.GetSimulation().simPeriod = periodS;
  net.GetSimulation().numRuns = 1;
  if (change) change(net);
  net.Write((folder / "assignment.inpx").string());
  return folder;
}

// Per link (connectors left out), the vehicles that drove on it in a run.
std::map<uint32_t, std::set<int32_t>> vehiclesPerLink(const fs::path& network, int32_t periodS) {
  // The matrix file is named relative to the network's folder.
  const fs::path previous = fs::current_path();
  fs::current_path(network.parent_path());
  std::map<uint32_t, std::set<int32_t>> seen;
  zolvan::testing::RunNetworkFile(network, 1, periodS, {}, [&](CNetwork& net) {
    for (int32_t n : zolvan::kernel::RegisteredVehicleNumbers()) {
      const zolvan::kernel::TFahrzeug* e = zolvan::kernel::FindVehicleByNumber(n);
      const CLane* lane = e && e->lane ? e->lane->GetLane() : nullptr;
      if (lane && lane->GetLink() && !lane->GetLink()->isConn) seen[lane->GetLink()->GetNo()].insert(n);
    }
  });
  fs::current_path(previous);
  return seen;
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// With the link-cost coefficient set, a link whose cost per km is high is
// left by the paths: the vehicles that drove it take other ways. A run
// replaces the path file as a whole: a name linked to the file before still
// names the old one.
TEST(AssignmentExample, LinkCostTurnsTheVehiclesFromACostlyLinkAndThePathFileIsReplacedWhole) {
  // Three runs of ten minutes in the build without sanitizers; under them
  // of 400 s, the busiest link's count scaled to it. Shorter would not do:
  // the costs turn the paths and the path file is replaced only in a run of
  // more than one evaluation interval (300 s), and the busiest link with a
  // way round it (link 19) is the busiest from about 350 s on.
  constexpr int32_t kFullPeriodS = 600;
  constexpr int32_t kSanitizedPeriodS = 400;
  constexpr int32_t kPeriodS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kFullPeriodS;
  constexpr std::size_t kBusyInFullPeriod = 20;
  constexpr std::size_t kBusy = kBusyInFullPeriod * kPeriodS / kFullPeriodS;
  constexpr uint32_t kCarType = 100;
  const fs::path folder = copyExample("link_cost", kPeriodS);
  const std::map<uint32_t, std::set<int32_t>> before = vehiclesPerLink(folder / "assignment.inpx", kPeriodS);
  // The busiest link that carries no lot: there are other ways round it.
  CNetwork net;
  ReadNetworkFile((folder / "assignment.inpx").string(), net);
  std::set<uint32_t> lotLinks;
  for (const CParkingLot& lot : net.GetManager<CParkingLot>()) lotLinks.insert(lot.GetLink()->GetNo());
  uint32_t busiest = 0;
  std::size_t most = 0;
  for (const auto& [link, vehicles] : before)
    if (!lotLinks.contains(link) && vehicles.size() > most) {
      busiest = link;
      most = vehicles.size();
    }
  ASSERT_GT(most, kBusy) << "link " << busiest;

  // A fresh assignment: the paths and volumes of the first run would steer
  // the vehicles by their volumes, whatever the costs.
  for (const char* name : {"assignment.weg", "assignment.bew"}) fs::remove(folder / name);
  net.GetLinkManager().Get(busiest).costPerKm = 100000.0;
  net.GetVehicleTypeManager().Get(kCarType).costCoeffLinkCost = 1.0;
  net.Write((folder / "assignment.inpx").string());
  const std::map<uint32_t, std::set<int32_t>> after = vehiclesPerLink(folder / "assignment.inpx", kPeriodS);
  const std::size_t still = after.contains(busiest) ? after.at(busiest).size() : 0;
  EXPECT_LT(still * 10, most) << "vehicles on link " << busiest << " before and after its cost";

  const std::string written = fileText(folder / "assignment.weg");
  ASSERT_FALSE(written.empty());
  fs::create_hard_link(folder / "assignment.weg", folder / "earlier.weg");
  vehiclesPerLink(folder / "assignment.inpx", kPeriodS);
  EXPECT_EQ(fs::hard_link_count(folder / "earlier.weg"), 1u) << "the run put a new file in place of the old";
  EXPECT_EQ(fileText(folder / "earlier.weg"), written) << "the old file, untouched";
  zolvan::run::FreeNetworkData();
  fs::remove_all(folder);
}

// A route closure of the busiest street of the example that carries no lot
// (link 19, about 50 cars in ten minutes without it). A path over the whole
// closed stretch is kept only while its relation has no other; with the
// stochastic search finding other ways, no car drives the closed street,
// neither in the first run nor in the next, which starts from the path file
// the first one wrote. Deleted, the closure lets the path search send cars
// over it again in the next run.
TEST(AssignmentExample, ARouteClosureKeepsThePathsOffItsStreetWhileItStands) {
  constexpr uint32_t kClosedLink = 19;
  constexpr uint32_t kClosure = 1;
  constexpr double kInsideM = 1.0;  // the closure's ends lie this far inside the link
  // Three ten-minute runs of a town: the closure search runs under the
  // sanitizers in the path search's own tests.
  if (zolvan::testing::kSanitizedBuild) GTEST_SKIP() << "The closure runs in the build without sanitizers.";
  constexpr int32_t kClosedRuns = 2;
  constexpr int32_t kReturningCars = 20;  // at least, in the run after the closure is gone
  constexpr int32_t kPeriodS = 600;
  const fs::path folder = copyExample("closure", kPeriodS, [&](CNetwork& net) {
    CLink* link = net.GetLinkManager().GetNoThrow(kClosedLink);
    ASSERT_NE(link, nullptr);
    auto closure = net.GetManager<CVehicleRouteClosure>().New(kClosure);
    closure->link.Set(link);
    closure->pos = kInsideM;
    closure->destLink.Set(link);
    closure->destPos = link->GetLength() - kInsideM;
    net.GetManager<CVehicleRouteClosure>().Insert(std::move(closure));
    // Ten searches with edge costs spread by up to 50 % find the ways
    // round the closed street.
    net.GetDynamicAssignment().stochastic = true;
    net.GetDynamicAssignment().stochasticSpread = 0.5;
    net.GetDynamicAssignment().stochasticCount = 10;
  });
  const fs::path network = folder / "assignment.inpx";
  std::vector<std::size_t> onClosed;
  for (int32_t run = 0; run < kClosedRuns; ++run) {
    const auto seen = vehiclesPerLink(network, kPeriodS);
    onClosed.push_back(seen.contains(kClosedLink) ? seen.at(kClosedLink).size() : 0);
    EXPECT_EQ(onClosed.back(), 0u) << "cars on the closed link in run " << run + 1;
  }

  CNetwork net;
  ReadNetworkFile(network.string(), net);
  ASSERT_EQ(net.GetManager<CVehicleRouteClosure>().Size(), 1u) << "the network file keeps the closure";
  net.GetManager<CVehicleRouteClosure>().Clear();
  net.Write(network.string());
  const auto lifted = vehiclesPerLink(network, kPeriodS);
  const std::size_t back = lifted.contains(kClosedLink) ? lifted.at(kClosedLink).size() : 0;
  EXPECT_GE(back, static_cast<std::size_t>(kReturningCars)) << "cars on link " << kClosedLink << " once it is open";
  RecordProperty("cars on the closed link once lifted", static_cast<int>(back));
  zolvan::run::FreeNetworkData();
  fs::remove_all(folder);
}

// Every run of a session numbers its convergence file as its other result
// files: a second run writes "_002.cva" beside the first run's file and
// leaves that one as it was. Neither shows a gap where there is none.
TEST(AssignmentExample, EachRunOfASessionWritesItsOwnNumberedConvergenceFile) {
  const fs::path folder = copyExample("numbered", 120);
  const fs::path previous = fs::current_path();
  std::string firstFile;
  auto keepFirst = [&] { firstFile = fileText(folder / "assignment_001.cva"); };
  std::istringstream in("LoadNet " + (folder / "assignment.inpx").string() +
                        "\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\n");
  std::ostringstream out;
  zolvan::app::RunAutomation(in, out);
  keepFirst();
  std::istringstream again("RunContinuous\n");
  zolvan::app::RunAutomation(again, out);
  fs::current_path(previous);
  zolvan::run::FreeNetworkData();
  EXPECT_EQ(out.str(), "OK\nOK\nOK\nOK\n");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".cva") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"assignment_001.cva", "assignment_002.cva"}));
  ASSERT_FALSE(firstFile.empty());
  EXPECT_EQ(fileText(folder / "assignment_001.cva"), firstFile) << "the second run left the first run's file";
  // A run shorter than the evaluation interval counts no arrival: its
  // intervals have no duality gap, and the field says so by staying empty.
  for (const std::string& name : names) {
    const std::string text = fileText(folder / name);
    EXPECT_EQ(text.find("nan"), std::string::npos) << name << ":\n" << text;
    EXPECT_NE(text.find("       0.0;      120.0;            ;\n"), std::string::npos) << name << ":\n" << text;
  }
  fs::remove_all(folder);
}

// The total-volume scale and the vehicles created in each run of a multi-run.
class DemandPerRun : public CEventListener<zolvan::run::SimulationRunEvent> {
 public:
  DemandPerRun() {
    zolvan::run::SimulationRunEvents::Source().RegisterHandler(this);
    zolvan::kernel::VehicleCreatedSignal::attach(
        [this](zolvan::kernel::TFahrzeug*&) {
          if (!created.empty()) ++created.back();
        },
        handle_);
  }
  ~DemandPerRun() override { Detach(&zolvan::run::SimulationRunEvents::Source()); }
  void HandleEvent(const zolvan::run::SimulationRunEvent& e) override {
    if (e.kind != zolvan::run::SimulationRunEventKind::Initializing) return;
    scales.push_back(e.network->GetDynamicAssignment().scaleTotVolPerc);
    created.push_back(0);
  }
  std::vector<double> scales;  // %
  std::vector<int> created;

 private:
  zolvan::kernel::VehicleCreatedSignal::ConnectionHandle handle_;
};

// An iterated assignment loads the network more each run: from 50 % by 30
// points a run, capped at the whole demand, and it stays there after.
TEST(AssignmentExample, AMultiRunRaisesItsDemandFromRunToRun) {
  constexpr int32_t kPeriodS = 300;
  const fs::path folder = copyExample("increment", kPeriodS, [](CNetwork& net) {
    net.GetSimulation().numRuns = 3;
    net.GetSimulation().dynAssignVolIncr = 0.3;
    net.GetDynamicAssignment().scaleTotVolPerc = 50.0;
  });
  const fs::path previous = fs::current_path();
  DemandPerRun demand;
  std::istringstream in("LoadNet " + (folder / "assignment.inpx").string() +
                        "\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\n"
                        "AttValue dynamicAssignment 0 scaleTotVolPerc\n");
  std::ostringstream out;
  zolvan::app::RunAutomation(in, out);
  fs::current_path(previous);
  zolvan::run::FreeNetworkData();
  fs::remove_all(folder);

  EXPECT_EQ(out.str(), "OK\nOK\nOK\nOK 100\n");
  EXPECT_EQ(demand.scales, (std::vector<double>{50.0, 80.0, 100.0}));
  ASSERT_EQ(demand.created.size(), 3u);
  // The matrix's vehicles follow the scale, give or take the draws (each
  // run has its own seed).
  constexpr double kDrawShare = 0.2;
  const double whole = demand.created[2];
  EXPECT_GT(whole, 100.0);
  EXPECT_LT(demand.created[0], demand.created[1]);
  EXPECT_LT(demand.created[1], demand.created[2]);
  EXPECT_NEAR(demand.created[0] / whole, 0.5, kDrawShare);
  EXPECT_NEAR(demand.created[1] / whole, 0.8, kDrawShare);
}

// A start the assignment refuses (its matrix file is missing) leaves no
// convergence file.
TEST(AssignmentExample, ARefusedStartWritesNoConvergenceFile) {
  const fs::path folder = copyExample("refused", 60);
  fs::remove(folder / "assignment.fma");
  auto owned = std::make_unique<CNetwork>();
  owned->Read((folder / "assignment.inpx").string());
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  const fs::path working = fs::current_path();
  fs::current_path(folder);
  ZMessaging::MessageContext context;
  EXPECT_FALSE(zolvan::run::StartSimulationRun(context));
  fs::current_path(working);
  zolvan::run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  zolvan::testing::ResetRunState();
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".cva") << entry.path();
  zolvan::run::FreeNetworkData();
  fs::remove_all(folder);
  std::error_code error;
  EXPECT_TRUE(fs::exists(fs::current_path(error))) << "the working folder outlives the test's folder";
}

}  // namespace
