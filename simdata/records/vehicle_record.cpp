/*
 * Sets elements and vehicle records to start values, copies record state, numbers elements and
 * shortens category names. Reset and copy assign the whole record at once, then put back the
 * members that must survive. The counters and the maximum length are plain variables without a
 * lock, so calls that change them must not overlap.
 */
#include "simdata/records/vehicle_record.h"

#include <array>

namespace zolvan::kernel {
namespace {

int32_t gVehicleCounter = 0;
int32_t gEvenCounter = 0;  // lane-conflict points: number = 2 x counter
int32_t gOddCounter = 0;   // other objects: number = 2 x counter + 1
double gMaxVehicleLength = kDefaultMaxVehicleLength;

constexpr int kMaxCategoryNameChars = 19;
constexpr int kMaxCut = 18;

// Byte length of the first `chars` UTF-8 characters of `text`.
size_t utf8Prefix(const std::string& text, int chars) {
  size_t i = 0;
  for (int c = 0; c < chars && i < text.size(); ++c) {
    // Steps over one lead byte and its continuation bytes (10xxxxxx), so a cut never splits a
    // character.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

int utf8Length(const std::string& text) {
  int n = 0;
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void initLaneElement(TFahrzeug& element, int32_t kind, int32_t number) {
  element.kind = kind;
  element.position = 0.0;
  // Pointers are overwritten here, not released; a record or trip data still attached must be
  // dealt with first.
  element.simVehicle = nullptr;
  element.next = element.previous = nullptr;
  element.number = number;
  element.laneNumber = 0;
  element.lane = nullptr;
  element.partner = nullptr;
  element.code = kCodeNone;
  element.spareWord = 0;
  element.tripData = nullptr;
}

void TSimFahrzeug::resetToStartValues(double time) {
  // `fresh` carries the declared initialisers, so a field added with one is reset without a change
  // here.
  const TSimFahrzeug fresh(0);
  const ZUtils::CSimpleRandomNumberGenerator generator = randomGenerator;
  PlaybackRecord* ownPlayback = playback;
  *this = fresh;
  randomGenerator = generator;
  // The assignment nulled the pointer; it is restored so that freePlaybackRecord can delete the
  // block.
  playback = ownPlayback;
  freePlaybackRecord();
  creationTime = time;
}

void TSimFahrzeug::copyStateFrom(const TSimFahrzeug& other) {
  if (&other == this) return;
  TLetzteReisezeit* ownTravelTimes = travelTimeRecords;
  RouteContinuation* ownContinuation = routeContinuation;
  GapListNode* ownConflictList = laneConflictList;
  emission::TEmissionData* ownEmission = emissionData;
  PlaybackRecord* ownPlayback = playback;
  *this = other;
  // Until these five are put back, both records point at the same blocks, and releasing both would
  // release them twice.
  travelTimeRecords = ownTravelTimes;
  routeContinuation = ownContinuation;
  laneConflictList = ownConflictList;
  emissionData = ownEmission;
  playback = ownPlayback;
}

void TSimFahrzeug::createVehicleBlocks() {
  accelerationMemos.edit();
  expectedTrajectory.create();
  passedLanes.edit();
}

void TSimFahrzeug::createPlaybackRecord() {
  if (!playback) playback = new PlaybackRecord{};
}

int32_t TSimFahrzeug::playbackValue(int index) const {
  if (!playback || index < 0 || index >= static_cast<int>(playback->values.size())) return 0;
  return playback->values[static_cast<size_t>(index)];
}

void TSimFahrzeug::setPlaybackValue(int index, int32_t value) {
  if (!playback || index < 0 || index >= static_cast<int>(playback->values.size())) return;
  playback->values[static_cast<size_t>(index)] = value;
}

void TSimFahrzeug::freePlaybackRecord() {
  delete playback;
  playback = nullptr;
}

TSimFahrzeug::~TSimFahrzeug() { freePlaybackRecord(); }

int32_t assignElementNumber(int32_t kind, int32_t givenNumber) {
  // A given number leaves the counter alone: after 1 and 2, a given 50 is followed by 3.
  if (isVehicleKind(kind)) return givenNumber != 0 ? givenNumber : ++gVehicleCounter;
  if (kind == kKindLaneConflict) return 2 * --gEvenCounter;
  // The counter runs down from 0: 2 x -1 + 1 = -1, then 2 x -2 + 1 = -3. Staying odd, the series
  // never meets the even lane-conflict numbers.
  return 2 * --gOddCounter + 1;
}

void resetElementCounters() { gVehicleCounter = gEvenCounter = gOddCounter = 0; }
int32_t vehicleCounter() { return gVehicleCounter; }
int32_t evenNumberCounter() { return gEvenCounter; }
int32_t oddNumberCounter() { return gOddCounter; }
void setVehicleCounter(int32_t value) { gVehicleCounter = value; }

double maxVehicleLength() { return gMaxVehicleLength; }
void setMaxVehicleLength(double lengthM) { gMaxVehicleLength = lengthM; }

std::string categoryShortName(int32_t category, int cutAt) {
  static const std::array<const char*, 6> kNames{"Pkw", "Lkw", "Bus", "Bahn", "Fußgänger", "Zweirad"};
  std::string name = category >= 1 && category <= 6 ? kNames[static_cast<size_t>(category - 1)] : "?";
  int limit = kMaxCategoryNameChars;
  // Counts characters, not bytes: a cut of 3 turns "Fußgänger" into "Fuß", 4 bytes long. A cut of
  // 0 leaves the name whole.
  if (cutAt >= 1 && cutAt <= kMaxCut && cutAt < utf8Length(name)) limit = cutAt;
  name.resize(utf8Prefix(name, limit));
  return name;
}

}  // namespace zolvan::kernel
