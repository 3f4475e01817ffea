#pragma once
// Data-collection measurements: per time interval and vehicle class, the
// vehicles that crossed the measurement's points, with their mean speed,
// acceleration, length, distance travelled and queue delay, the persons and
// the time the points were occupied; and the raw file "mer" with one line
// per front or rear crossing.

#include <cstdint>
#include <string>

class CNetwork;

namespace zolvan::evaluation {

// Result attributes of a data-collection measurement in the result store.
inline constexpr const char* kDcmAcceleration = "Acceleration";  // m/s², mean
inline constexpr const char* kDcmDistance = "Distance";          // m, mean odometer
inline constexpr const char* kDcmLength = "Length";              // m, mean
inline constexpr const char* kDcmVehicles = "Vehicles";          // count
inline constexpr const char* kDcmPersons = "Persons";            // sum
inline constexpr const char* kDcmOccupancyTime = "OccupancyTime";  // s, sum
inline constexpr const char* kDcmQueueDelay = "QueueDelay";      // s, mean
inline constexpr const char* kDcmSpeed = "Speed";                // km/h, mean

// Adds the passages of this step at every point of every data-collection
// measurement to the results of run `run`, when data collection is collected
// and the step end `now` lies in an interval of its set.
void UpdateDataCollectionMeasurements(const CNetwork& network, uint32_t run, double now, double dt);

// Opens the raw file of run `run` when the evaluation configuration asks for
// it and writes its head. False when the user chose not to start the run
// after the file could not be opened.
bool InitDataCollectionRawDataOutput(const CNetwork& network, uint32_t run);
// One line per front or rear crossing of this step, within the raw-data
// time span.
void WriteDataCollectionRawData(const CNetwork& network, double now, double dt);
// Closes the raw file and puts it in place.
void ExitDataCollectionRawDataOutput();
// Full name of the raw file of the run in progress; empty when none is open.
std::wstring DataCollectionRawFileName();

}  // namespace zolvan::evaluation
