#pragma once
// ANMImportParameter: what the ANM import dialog shows and the user
// chooses. The menu command keeps one for the whole session, so that the
// dialog opens with the previous choices.

#include <string>

struct ANMImportParameter {
  bool adaptive = false;
  bool anmImportedNetwork = false;
  std::wstring anmNetworkFile;
  bool importNetworkData = true;
  bool differenceImport = false;  // adaptive: the difference rather than an addition
  std::wstring anmRoutesFile;
  bool importRoutes = false;
  bool forceRoutingImport = false;
  bool forDynamicAssignment = false;
  double evaluationInterval = 0.0;  // s
  std::wstring inputFile;           // the imported network is saved as this
  std::wstring panmFile;            // the copy of the ANM network file
  std::wstring panmRoutesFile;      // the copy of the ANM routes file
  bool unattended = false;          // no warning boxes, no completion message
  bool completeBrokenRoutes = false;

  bool operator==(const ANMImportParameter&) const = default;
};
