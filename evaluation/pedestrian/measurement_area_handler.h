#pragma once
// CPedestrianMeasurementAreaSimDataHandlerImpl: the run-time handler of the
// measurement areas. For each run it indexes which measurement areas hold
// each section and creates the two observers the evaluation configuration
// asks for: the section observer with the raw file "merp" and the
// area-measurement observer with the results per interval and class.

#include "pedestrians/pedestrians.h"
#include "simdata/sim_data_handler.h"

#include <map>
#include <memory>
#include <vector>

class CNetwork;
class CPedestrianAreaMeasurement;
class CSection;

namespace zolvan::evaluation {

class CPedestrianAreaMeasurementObserver;
class CPedestrianSectionObserver;

// It is also the record look-up of the run's geometry: a section counts
// under a pedestrian only when a measurement area of this run holds it.
class CPedestrianMeasurementAreaSimDataHandlerImpl : public ISimDataHandler, public pedestrians::ISectionRecords {
 public:
  using Measurements = std::vector<const CPedestrianAreaMeasurement*>;

  // Section evaluation is on and the network has a section.
  static bool IsNeeded(const CNetwork& network);

  explicit CPedestrianMeasurementAreaSimDataHandlerImpl(CNetwork& network);
  ~CPedestrianMeasurementAreaSimDataHandlerImpl() override;

  // Builds the index, then creates the observers asked for; false when the
  // user refused to run without the raw file.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  // The measurement areas holding `section`, by number; empty for none.
  const Measurements& GetMeasurementsOfSection(const CSection& section) const;
  bool HoldsRecordFor(const CSection& section) const override { return sections_.count(&section) != 0; }

  CPedestrianSectionObserver* GetSectionObserver() const { return sectionObserver_.get(); }
  CPedestrianAreaMeasurementObserver* GetAreaMeasurementObserver() const { return areaObserver_.get(); }

 private:
  CNetwork& network_;
  std::unique_ptr<CPedestrianSectionObserver> sectionObserver_;
  std::unique_ptr<CPedestrianAreaMeasurementObserver> areaObserver_;
  std::map<const CSection*, Measurements> sections_;
};

}  // namespace zolvan::evaluation
