#pragma once
// The matrix volumes behind static routing made from assignment results:
// all matrices of the assignment are read once into volumes per zone, matrix
// time interval and vehicle type (each zone's origin total split by the
// shares of its demand's vehicle composition). Queries give a zone's volume
// in a time window, per vehicle type or in total; an interval that only
// partly overlaps the window counts in proportion.

#include <cstdint>
#include <map>
#include <vector>

class CNetwork;

namespace zolvan::assignment {

// Vehicle type number -> volume (trips), ordered by type number.
using VehicleTypeVolumes = std::map<uint32_t, double>;

// One matrix time interval of one zone.
class ZoneVolumeStorage {
 public:
  // `from` < `to` (whole seconds); otherwise an internal error is reported,
  // and the storage is made all the same.
  ZoneVolumeStorage(uint32_t from, uint32_t to);

  uint32_t From() const { return from_; }
  uint32_t To() const { return to_; }
  const VehicleTypeVolumes& Volumes() const { return volumes_; }

  // Whether the interval overlaps the window [from, to] (touching is not
  // overlapping); `factor` is then the overlapped share of the interval,
  // exactly 1 when the window covers it.
  bool GetOverlapFactor(uint32_t from, uint32_t to, double& factor) const;
  // Adds `volume` to the type's volume (a new type is entered).
  void AddVolume(uint32_t vehicleType, double volume);
  // Adds every volume times `factor` into `output`.
  void AddScaledVolumes(double factor, VehicleTypeVolumes& output) const;

 private:
  uint32_t from_;
  uint32_t to_;
  VehicleTypeVolumes volumes_;
};

class MatrixVolumeHandler {
 public:
  explicit MatrixVolumeHandler(const CNetwork& network) : network_(network) {}

  // Reads every demand's matrix (in demand order). False when a matrix file
  // cannot be read or a storage cannot be had. Empty matrices, compositions
  // without flows and zones without type volumes are warnings only.
  bool ReadMatrixVolumes();
  // The storage of exactly that interval of the zone, created when missing.
  ZoneVolumeStorage* GetZoneVolumeStorage(uint32_t zone, uint32_t from, uint32_t to);
  // The zone's volumes per vehicle type over the window [from, to].
  void GetVehTypeVolumes(uint32_t zone, uint32_t from, uint32_t to, VehicleTypeVolumes& output) const;
  // Their sum.
  double GetZoneVolume(uint32_t zone, uint32_t from, uint32_t to) const;

 private:
  const CNetwork& network_;
  // The intervals of each zone in the order first met.
  std::map<uint32_t, std::vector<ZoneVolumeStorage>> zones_;
};

}  // namespace zolvan::assignment
