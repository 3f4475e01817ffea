#pragma once
// Reading a second network file into the current network: the options
// dialog first, then the merge, whose outcome is told to the user. The
// file's objects whose numbers are free join the network; an object whose
// number holds an object with the same attributes is taken for that one
// (see CReadAdditionallyPara); any other taken number is a collision, and
// then nothing is added. The network keeps its own settings.

#include <functional>
#include <string>

class CNetworkBase;
struct CReadAdditionallyPara;

// Asks for the options (false: the read is abandoned), reads the file into
// network as one undo step and reports what it did. True when the objects
// were added; false, with an error message naming the file and the reason
// (the taken numbers, or what the file reader refused), when the dialog was
// cancelled or nothing could be added. Nothing changes unless it returns true.
// reason, when given, receives the error's text (empty when the dialog was
// cancelled).
bool ReadAdditionally(CNetworkBase& network, const std::wstring& file, CReadAdditionallyPara& para,
                      const std::function<bool(CReadAdditionallyPara&)>& optionsDialog,
                      std::wstring* reason = nullptr);
