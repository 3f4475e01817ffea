#pragma once
// The network file (.inpx) and the layout file (.layx): XML, UTF-8.
//
//   <network version="1">
//     <simulation randSeed="42" .../>            settings objects
//     <links>                                    one container per type
//       <link no="1" name="" ...>                attributes of the table
//         <lanes><lane width="3.5"/></lanes>     owned children
//         <points><point x="0" y="0" z="0"/>...</points>
//       </link>
//     </links>
//   </network>
//
// Reading is strict: unknown elements and attributes, bad values, missing or
// duplicate numbers and references to objects that do not exist are all
// collected and thrown together as NetworkFileErrors. The format has no
// document type and no namespaces: a file that declares either is refused.
// Writing goes to a temporary file in the target's folder that is then
// renamed over it, keeping the permissions of the file it replaces.

#include "platform/netmodel/network_file_error.h"

#include <string>
#include <string_view>
#include <vector>

class CNetworkBase;
class CLayout;

// Reads into net, which should be freshly constructed (CNetworkBase::Read
// does this and swaps the result in).
// A file that is missing, a directory or unreadable gives one error that
// says which.
void ReadNetworkFile(const std::string& path, CNetworkBase& net);
// The same for the text of a file already in memory; name stands for the
// file in messages.
void ReadNetworkText(const std::string& name, std::string_view text, CNetworkBase& net);
// NetworkFileError when the file cannot be written; an existing file at path
// is then left as it was. A network that the reader would refuse (see
// UnreadableObjects) is not written: NetworkFileErrors, and the file at path
// stays as it was, so that a save never leaves the user's work unreadable.
void WriteNetworkFile(const CNetworkBase& net, const std::string& path);

// What the reader would refuse in `net`: a reference to an object that does
// not exist and every problem of an object's own consistency (an area
// without a level, a link without lanes), each naming `path`, the
// attribute, what was expected and the object. Empty when the network reads
// back.
std::vector<NetworkFileError> UnreadableObjects(const CNetworkBase& net, const std::string& path);

// Whether two networks hold the same settings and objects with the same
// attributes; on a difference fills where ("link 3: lanes[1].width (3.5 / 3)").
bool NetworksEqual(const CNetworkBase& a, const CNetworkBase& b, std::string* difference = nullptr);

// Fills layout only when the whole file reads; NetworkFileErrors otherwise.
void ReadLayoutFile(const std::string& path, CLayout& layout);
void ReadLayoutText(const std::string& name, std::string_view text, CLayout& layout);
void WriteLayoutFile(const CLayout& layout, const std::string& path);
