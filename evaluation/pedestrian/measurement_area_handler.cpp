/*
 * Inverts the network's measurement areas into a section-to-measurements index for one run, then
 * creates whichever of the two observers the evaluation settings enable. The index comes first
 * because the area observer is handed this handler, through which the index is read.
 */
#include "evaluation/pedestrian/measurement_area_handler.h"

#include "evaluation/pedestrian/area_measurement_observer.h"
#include "evaluation/pedestrian/section_observer.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/section.h"

#include <algorithm>

namespace zolvan::evaluation {

bool CPedestrianMeasurementAreaSimDataHandlerImpl::IsNeeded(const CNetwork& network) {
  return network.GetEvaluation().GetSectionActive() && !network.GetManager<CSection>().IsEmpty();
}

CPedestrianMeasurementAreaSimDataHandlerImpl::CPedestrianMeasurementAreaSimDataHandlerImpl(CNetwork& network)
    : network_(network) {}

CPedestrianMeasurementAreaSimDataHandlerImpl::~CPedestrianMeasurementAreaSimDataHandlerImpl() { ClearSimData(); }

bool CPedestrianMeasurementAreaSimDataHandlerImpl::InitSimData(unsigned run, CProgress&,
                                                               ZMessaging::MessageContext&) {
  // ClearSimData leaves the index alone, so entries of an earlier run are dropped here.
  sections_.clear();
  for (const CPedestrianAreaMeasurement& measurement : network_.GetManager<CPedestrianAreaMeasurement>())
    for (const CSection* section : measurement.GetSections()) {
      Measurements& list = sections_[section];
      // A measurement that lists the same section twice is still entered once.
      if (std::find(list.begin(), list.end(), &measurement) == list.end()) list.push_back(&measurement);
    }
  // The map itself is ordered by section address; only the lists inside it have a reproducible
  // order.
  for (auto& [section, list] : sections_)
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->GetNo() < b->GetNo(); });
  const CEvaluation& evaluation = network_.GetEvaluation();
  bool result = true;
  if (evaluation.GetAreaMeasurementRawDataWriteFile()) {
    sectionObserver_ = std::make_unique<CPedestrianSectionObserver>(network_);
    result = sectionObserver_->InitRun(run);
  }
  if (evaluation.GetPedestrianAreaMeasurementResultsCollectData()) {
    areaObserver_ = std::make_unique<CPedestrianAreaMeasurementObserver>(network_, *this);
    // After a failed section observer the area observer exists, but its InitRun is skipped.
    return result && areaObserver_->InitRun(run);
  }
  return result;
}

void CPedestrianMeasurementAreaSimDataHandlerImpl::ClearSimData() {
  sectionObserver_.reset();
  areaObserver_.reset();
}

const CPedestrianMeasurementAreaSimDataHandlerImpl::Measurements&
CPedestrianMeasurementAreaSimDataHandlerImpl::GetMeasurementsOfSection(const CSection& section) const {
  // The shared empty list gives the returned reference something to bind to; other references
  // point into the index and end with the next InitSimData.
  static const Measurements kNone;
  auto it = sections_.find(&section);
  return it == sections_.end() ? kNone : it->second;
}

}  // namespace zolvan::evaluation
