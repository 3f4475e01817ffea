#pragma once
// The import of pedestrian trajectories in the Hermes XML format: a frame
// rate, a number of agents and, per frame, the positions of the agents:
//
//   <trajectories>
//     <header><agents>2</agents><frameRate>16</frameRate></header>
//     <frame ID="5">
//       17<TAB>-250<TAB>1200        agent, x, y (integers, cm)
//     </frame>
//   </trajectories>
//
// The content handler builds, per frame, the list of (agent, x, y) records
// and the bounding box of all positions; frames are kept in the order of
// their numbers from the first one read: a frame element whose number is
// already there adds to that frame's list, any other number appends the
// next list. Lines that hold no three numbers are skipped. The file is read
// with the SAX reader of libxml2, without fetching anything from outside and
// without expanding entities. No command starts the import; it offers its
// operations to whatever will show trajectories.

#include "platform/ui/async_task.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZUtils {
class FilePath;
}

namespace zolvan::exchange {

struct TrajectoryRecord {
  uint32_t agent = 0;
  int32_t x = 0;  // cm
  int32_t y = 0;  // cm
};

// Receives the reader's events ("CXmlHermesContentHandler").
class CXmlHermesContentHandler {
 public:
  enum ElementKind : int { kFrame = 0, kFrameRate = 1, kAgents = 2, kOther = 3 };

  void startDocument();
  // `firstAttribute` is the value of the element's first attribute, null
  // when it has none. False when the import was cancelled (the parse ends).
  bool startElement(const std::string& localName, const char* firstAttribute);
  void endElement();
  void characters(const char* text, std::size_t length);

  // Minimum x, minimum y, maximum x, maximum y in m (the stored bounds x
  // 0.01); before any position the extreme 32-bit values x 0.01.
  void GetBounds(double& minX, double& minY, double& maxX, double& maxY) const;
  const std::vector<std::vector<TrajectoryRecord>>& Frames() const { return frames_; }
  uint32_t FirstFrameNumber() const { return firstFrame_; }
  uint32_t FrameRate() const { return frameRate_; }
  uint32_t AgentCount() const { return agentCount_; }
  void SetCancel() { cancel_.store(true); }

 private:
  void readLine(const std::string& line);
  void readPending(bool final);

  int kind_ = kOther;
  int32_t minX_ = 0;
  int32_t minY_ = 0;
  int32_t maxX_ = 0;
  int32_t maxY_ = 0;
  std::vector<TrajectoryRecord>* current_ = nullptr;
  uint32_t frameRate_ = 0;
  uint32_t agentCount_ = 0;
  std::atomic<bool> cancel_{false};
  std::vector<std::vector<TrajectoryRecord>> frames_;
  uint32_t firstFrame_ = 0;
  // Text of the open element not yet read: the reader may hand one line over
  // in pieces, and a line is read only when it is complete.
  std::string pending_;
};

// Parses an XML document held in memory into `handler`; false when it is
// not well-formed or the import was cancelled.
bool ParseHermesXml(const char* data, std::size_t size, CXmlHermesContentHandler& handler);

class CHermesImportTask : public AsyncTask {
 public:
  CHermesImportTask();
  // Reads the file; true when the whole file was parsed. A file that cannot
  // be read logs why; a malformed one or a cancel give false silently, the
  // frames read so far stay in the handler.
  bool ImportFile(const ZUtils::FilePath& file);
  int Run() override { return 0; }
  void Cancel() override;
  CXmlHermesContentHandler& Handler() { return handler_; }

 private:
  CXmlHermesContentHandler handler_;
};

// The part of `name` before its first underscore; false (output untouched)
// when there is none or it is empty.
bool GetNamePrefix(const std::string& name, std::string& prefix);
// The number between the first and the second underscore.
bool GetNameNumber(const std::string& name, uint32_t& number);

}  // namespace zolvan::exchange
