#pragma once
// Measurements at run time: every data-collection point gets a measurement
// cross-section on its lane at run start (CDataCollectionPointSimData), and
// the data-collection raw file is opened with them; at run end the file is
// closed and the cross-sections leave the registry. Every queue counter gets
// its run-time record (evaluation::CQueueCounterSimData) likewise, and vehicle
// travel-time measurements get their records and section cross-sections.

#include "simdata/sim_data_handler.h"

namespace zolvan::evaluation {
struct TMessung;
}

namespace zolvan::simdata {

class CDataCollectionPointSimData {
 public:
  explicit CDataCollectionPointSimData(evaluation::TMessung* measurement) : measurement_(measurement) {}
  evaluation::TMessung* GetMeasurement() const { return measurement_; }

 private:
  evaluation::TMessung* measurement_;  // in the measurement registry
};

class CMeasurementSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CMeasurementSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // A cross-section per data-collection point whose lane has a record; the
  // results of an earlier run of the same number are dropped; the raw file
  // opens. False when the user chose not to run without the raw file.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Closes the raw file, deletes the records and their cross-sections.
  void ClearSimData() override;
  // Closes the raw file.
  void FinishSimulation(bool periodCompleted) override;

 private:
  CNetwork& network_;
};

}  // namespace zolvan::simdata
