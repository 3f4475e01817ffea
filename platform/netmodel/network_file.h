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
// collected and thrown together as NetworkFileErrors. Writing goes to a
// temporary file in the target's folder that is then renamed over it.

#include <string>

class CNetworkBase;
class CLayout;

// Reads into net, which should be freshly constructed (CNetworkBase::Read
// does this and swaps the result in).
void ReadNetworkFile(const std::string& path, CNetworkBase& net);
// NetworkFileError when the file cannot be written; an existing file at path
// is then left as it was.
void WriteNetworkFile(const CNetworkBase& net, const std::string& path);

// Whether two networks hold the same settings and objects with the same
// attributes; on a difference fills where ("link 3: lanes[1].width (3.5 / 3)").
bool NetworksEqual(const CNetworkBase& a, const CNetworkBase& b, std::string* difference = nullptr);

void ReadLayoutFile(const std::string& path, CLayout& layout);
void WriteLayoutFile(const CLayout& layout, const std::string& path);
