/*
 * Writes a network as text tables, where a "$" line names the columns and the rows below it hold
 * the values. Transport systems, modes, demand segments and user-defined attributes are first
 * collected in memory; WriteHeaderTables then puts them out, and the node, link and turn tables
 * take their attribute columns from the same lists. The Add calls therefore belong before
 * WriteHeaderTables, and an attribute list must not change between a table's header and its rows.
 * The unit flag given at construction decides whether link speeds, link lengths and short lengths
 * of links are converted. All of this goes through one file, opened by OpenFile and finished by
 * CloseFile.
 */
#include "exchange/mervo_export_base.h"

#include "core/message_log.h"
#include "platform/netmodel/world_point.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "MervoExportBase";
// Has to agree with the "%.4f" in the row writers: the attribute table declares this number of
// decimals, the rows print them, and changing one alone makes the two differ.
constexpr int kDecimalPlacesReal = 4;
constexpr int kDecimalPlacesWhole = 0;

// Returns a temporary. Its c_str() is valid until the end of the statement, so it can be passed
// straight to Printf but must not be kept in a pointer.
std::string utf8(const std::wstring& text) { return ZUtils::WideToUtf8(text); }

// "%d" of a value truncated toward zero; values beyond int are clamped, so
// that a NaN or a huge cost never writes an undefined number.
int truncatedInt(double value) {
  // NaN has to be caught first: both range checks below are false for it, and it would reach the
  // cast, which is undefined for NaN. Ordinary values lose their fraction, so 2.7 gives 2 and -2.7
  // gives -2.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

int decimalPlaces(MervoDataType type) {
  return type == MervoDataTypeDouble || type == MervoDataTypeShortLength ? kDecimalPlacesReal : kDecimalPlacesWhole;
}

}  // namespace

const char* MervoObjTypeStr(MervoObjType type) {
  // There is no default label, so a compiler can warn when a new enumerator lacks a case. The code
  // after the switch is reached only by a number outside the enumerators, which the int32_t base
  // type permits.
  switch (type) {
    case MervoObjTypeLink: return "LINK";
    case MervoObjTypeTurn: return "TURN";
    case MervoObjTypeNode: return "NODE";
  }
  ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  return "?";
}

const char* MervoDataTypeStr(MervoDataType type) {
  switch (type) {
    case MervoDataTypeInt: return "INT";
    case MervoDataTypeDouble: return "DOUBLE";
    case MervoDataTypeShortLength: return "ShortLength";
    case MervoDataTypeText: return "Text";
  }
  ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  return "?";
}

CMervoExportBase::CMervoExportBase(std::wstring fileName, bool metric) : fileName_(std::move(fileName)), metric_(metric) {}

bool CMervoExportBase::OpenFile() {
  // This only reports the open file; the method itself goes on to the name check and to Open.
  if (file_.IsOpen()) ZUtils::PostAssertWithMessage(L"file already open", kModule, __LINE__, __PRETTY_FUNCTION__);
  if (fileName_.empty()) {
    ZUtils::PostAssertWithMessage(L"no file name", kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  return file_.Open(fileName_);
}

bool CMervoExportBase::CloseFile() {
  const bool written = file_.Close();
  // The name is cleared whether or not Close succeeded, so a second OpenFile on this object stops
  // at the empty-name check. One object thus serves one file, although its collected tables stay
  // in memory.
  fileName_.clear();
  return written;
}

void CMervoExportBase::AddTSys(const std::wstring& code, const std::wstring& name) {
  // emplace leaves an existing entry untouched, so with a duplicate code the first name stays and
  // the second is only reported.
  if (!tsys_.emplace(code, name).second)
    ZUtils::PostAssertWithMessage(L"duplicate transport system " + code, kModule, __LINE__, __PRETTY_FUNCTION__);
}

void CMervoExportBase::AddMode(const std::wstring& code, const std::wstring& name, const std::wstring& tsysSet) {
  // The pair holds the name first and the transport system set second, the order in which
  // WriteHeaderTables prints them. The set is stored as given, without a check that its codes were
  // added by AddTSys.
  if (!modes_.emplace(code, std::make_pair(name, tsysSet)).second)
    ZUtils::PostAssertWithMessage(L"duplicate mode " + code, kModule, __LINE__, __PRETTY_FUNCTION__);
}

void CMervoExportBase::AddDemandSeg(const std::wstring& code, const std::wstring& name, const std::wstring& modeCode) {
  // The mode has to be added before its demand segments. An unknown mode is reported, but the
  // segment is stored and written all the same.
  if (modes_.find(modeCode) == modes_.end())
    ZUtils::PostAssertWithMessage(L"undefined mode " + modeCode, kModule, __LINE__, __PRETTY_FUNCTION__);
  if (!demandSegments_.emplace(code, std::make_pair(name, modeCode)).second)
    ZUtils::PostAssertWithMessage(L"duplicate demand segment " + code, kModule, __LINE__, __PRETTY_FUNCTION__);
}

void CMervoExportBase::AddCarDefaults(bool addMode, bool addDemandSegment) {
  AddTSys(L"C", L"Car");
  // A demand segment refers to a mode, so addDemandSegment has no effect unless addMode is set
  // too. The code "C" can serve all three tables because each is kept in its own map.
  if (!addMode) return;
  AddMode(L"C", L"Car", L"C");
  if (addDemandSegment) AddDemandSeg(L"C", L"Car", L"C");
}

void CMervoExportBase::AddTruckDefaults(bool addMode, bool addDemandSegment) {
  AddTSys(L"T", L"Truck");
  if (!addMode) return;
  AddMode(L"T", L"Truck", L"T");
  if (addDemandSegment) AddDemandSeg(L"T", L"Truck", L"T");
}

void CMervoExportBase::AddUserdefAttr(MervoObjType objType, MervoDataType dataType, const std::wstring& attId,
                                      const std::wstring& code, const std::wstring& name,
                                      const std::wstring& comment) {
  // The order of the calls for one object type is the order of its columns, and the row writers
  // match values to attributes by that position alone. Inserting an attribute in between means
  // moving the values the caller passes as well.
  const UserdefAttr attribute{objType, dataType, attId, code, name, comment};
  switch (objType) {
    case MervoObjTypeLink: linkAttributes_.push_back(attribute); return;
    case MervoObjTypeTurn: turnAttributes_.push_back(attribute); return;
    case MervoObjTypeNode: nodeAttributes_.push_back(attribute); return;
  }
  ZUtils::PostAssertWithMessage(L"Internal error AddUserdefAttr: unknown object type!", kModule, __LINE__,
                                __PRETTY_FUNCTION__);
}

std::wstring CMervoExportBase::GetTSysSet() const {
  std::wstring set;
  for (const auto& [code, name] : tsys_) {
    // The comma goes in front of every code but the first: "C" and "T" give "C,T", and no
    // transport systems give an empty text.
    if (!set.empty()) set += L",";
    set += code;
  }
  return set;
}

void CMervoExportBase::WriteHeaderTables(bool leftHandTraffic) {
  if (!file_.IsOpen()) ZUtils::PostAssertWithMessage(L"no open file", kModule, __LINE__, __PRETTY_FUNCTION__);
  file_.Printf("$ORVANE\n");
  file_.Printf("$VERSION:VERSNR;FILETYPE;LANGUAGE;UNIT\n");
  file_.Printf("6,000;Net;%s;%s\n", "ENG", metric_ ? "KM" : "MI");
  file_.Printf("*\n");
  if (!comment.empty()) {
    file_.Printf("* %s\n", utf8(comment).c_str());
    file_.Printf("*\n");
  }
  file_.Printf(
      "$NETPARA:NETVERSIONID;NETVERSIONNAME;SCALE;LEFTHANDTRAFFIC;COORDDECPLACES;LONGLENGTHDECPLACES;"
      "SHORTLENGTHDECPLACES;SPEEDDECPLACES\n");
  // The scale is 1.0000 in a metric file and 1 / 1.60934, printed as 0.6214, in an imperial one.
  // The four 4s declare the decimals of coordinates, lengths and speeds and match the "%.4f" of
  // the rows.
  file_.Printf("1.000;;%.4f;%d;4;4;4;4\n", metric_ ? 1.0 : 1.0 / kKilometresPerMile, leftHandTraffic ? 1 : 0);
  file_.Printf("*\n");
  if (!tsys_.empty()) {
    file_.Printf("$TSYS:CODE;NAME;TYPE;PCU\n");
    for (const auto& [code, name] : tsys_) file_.Printf("%s;%s;PRT;1.0\n", utf8(code).c_str(), utf8(name).c_str());
    file_.Printf("*\n");
  }
  if (!modes_.empty()) {
    file_.Printf("$MODE:CODE;NAME;TSYSSET\n");
    for (const auto& [code, mode] : modes_)
      file_.Printf("%s;%s;%s\n", utf8(code).c_str(), utf8(mode.first).c_str(), utf8(mode.second).c_str());
    file_.Printf("*\n");
  }
  if (!demandSegments_.empty()) {
    file_.Printf("$DEMANDSEGMENT:CODE;NAME;MODE\n");
    for (const auto& [code, segment] : demandSegments_)
      file_.Printf("%s;%s;%s\n", utf8(code).c_str(), utf8(segment.first).c_str(), utf8(segment.second).c_str());
    file_.Printf("*\n");
  }
  // Without any attribute the method ends here, so neither the head of the attribute table nor its
  // closing "*" is written.
  if (linkAttributes_.empty() && turnAttributes_.empty() && nodeAttributes_.empty()) return;
  file_.Printf("$USERATTDEF:OBJID;DATA_TYPE;DECIMALPLACES;ATTID;CODE;NAME;COMMENT\n");
  // The three lists share one table; the first column tells which kind of object an attribute
  // belongs to.
  for (const auto* list : {&linkAttributes_, &turnAttributes_, &nodeAttributes_})
    for (const UserdefAttr& a : *list)
      file_.Printf("%s;%s;%d;%s;%s;%s;%s\n", MervoObjTypeStr(a.objType), MervoDataTypeStr(a.dataType),
                   decimalPlaces(a.dataType), utf8(a.attId).c_str(), utf8(a.code).c_str(), utf8(a.name).c_str(),
                   utf8(a.comment).c_str());
  file_.Printf("*\n");
}

void CMervoExportBase::writeAttributeHeads(const std::vector<UserdefAttr>& attributes) {
  // Completes a head line that the calling header method has left without a line end. With no
  // attributes it adds just the line feed.
  for (const UserdefAttr& a : attributes) file_.Printf(";%s", utf8(a.attId).c_str());
  file_.Printf("\n");
}

void CMervoExportBase::WriteNodeHeader() {
  file_.Printf("$NODE:NO;NAME;XCOORD;YCOORD");
  writeAttributeHeads(nodeAttributes_);
}

void CMervoExportBase::WriteNodeRow(uint32_t number, const std::wstring& name, double x, double y,
                                    const std::vector<std::wstring>& attributeValues) {
  file_.Printf("%u;%s;%.4f;%.4f", number, utf8(name).c_str(), x, y);
  // The values arrive as finished text and are not counted against the node attributes. The caller
  // has to pass one per attribute, in the order they were added, to keep the row in line with its
  // header.
  for (const std::wstring& value : attributeValues) file_.Printf(";%s", utf8(value).c_str());
  file_.Printf("\n");
}

void CMervoExportBase::WriteNodeRowPlain(uint32_t number, const std::wstring& name, double x, double y) {
  // Ends the row after the coordinates, which fits a node table whose header has no attribute
  // columns.
  file_.Printf("%u;%s;%.4f;%.4f\n", number, utf8(name).c_str(), x, y);
}

void CMervoExportBase::WriteLinkHeader() {
  file_.Printf("$LINK:NO;NAME;FROMNODENO;TONODENO;TSYSSET;TYPENO;NUMLANES;V0PRT;CAPPRT;LENGTH");
  writeAttributeHeads(linkAttributes_);
}

void CMervoExportBase::WriteLinkRow(uint32_t number, const std::wstring& name, uint32_t fromNode, uint32_t toNode,
                                    uint32_t linkType, uint32_t lanes, double speedKmh, uint32_t capacity,
                                    double lengthM, const std::vector<double>& attributeValues) {
  // The factor for km per mile also turns km/h into mph: 50 km/h becomes 31.0686.
  const double speed = metric_ ? speedKmh : speedKmh / kKilometresPerMile;
  double length = lengthM / 1000.0;
  // Metres become kilometres first, then miles: 250 m is written as 0.2500 or 0.1553. The minimum
  // is applied after this step and so counts in the unit of the file.
  if (!metric_) length /= kKilometresPerMile;
  // Not "length < min": a NaN length is written as the minimum too.
  if (!(length > kMinLinkLength)) length = kMinLinkLength;
  file_.Printf("%u;%s;%u;%u;%s;%u;%u;%.4f;%u;%.4f", number, utf8(name).c_str(), fromNode, toNode,
               utf8(GetTSysSet()).c_str(), linkType, lanes, speed, capacity, length);
  WriteLinkUDA(attributeValues);
  file_.Printf("\n");
}

void CMervoExportBase::WriteShortLinkHeader() {
  // This short form uses the same $LINK key and the same link attributes as the full table but has
  // only the three leading number columns. Its rows must come from WriteShortLinkRow, since those
  // of WriteLinkRow have more fields.
  file_.Printf("$LINK:NO;FROMNODENO;TONODENO");
  writeAttributeHeads(linkAttributes_);
}

void CMervoExportBase::WriteShortLinkRow(uint32_t number, uint32_t fromNode, uint32_t toNode,
                                         const std::vector<double>& attributeValues) {
  file_.Printf("%u;%u;%u", number, fromNode, toNode);
  WriteLinkUDA(attributeValues);
  file_.Printf("\n");
}

void CMervoExportBase::WriteLinkUDA(const std::vector<double>& attributeValues) {
  if (attributeValues.size() != linkAttributes_.size())
    ZUtils::PostAssertWithMessage(L"wrong number of link attribute values", kModule, __LINE__, __PRETTY_FUNCTION__);
  // Limits the loop to the shorter list, so that a wrong count, reported above, cannot index past
  // the end of either. Three values for two attributes write two fields.
  const std::size_t count = std::min(attributeValues.size(), linkAttributes_.size());
  for (std::size_t i = 0; i < count; ++i) {
    const double value = attributeValues[i];
    switch (linkAttributes_[i].dataType) {
      case MervoDataTypeInt: file_.Printf(";%d", truncatedInt(value)); break;
      case MervoDataTypeDouble: file_.Printf(";%.4f", value); break;
      // A short length is given in m; an imperial file takes feet.
      case MervoDataTypeShortLength: file_.Printf(";%.4f", metric_ ? value : value / kMetresPerFoot); break;
      case MervoDataTypeText: LogNote(L"Internal error: unknown Mervo user defined attribute type!"); break;
    }
  }
}

void CMervoExportBase::WriteLinkPolyHeader() { file_.Printf("$LINKPOLY:FROMNODENO;TONODENO;INDEX;XCOORD;YCOORD\n"); }

void CMervoExportBase::WriteLinkPoly(uint32_t fromNode, uint32_t toNode, const std::vector<CWorldPoint>& points) {
  // Points are numbered from 1 in the order given, and an empty list writes no row. The rows name
  // the link by its two nodes, not by its number.
  uint32_t index = 1;
  for (const CWorldPoint& p : points) WriteLinkPolyRow(fromNode, toNode, index++, p.x, p.y);
}

void CMervoExportBase::WriteLinkPolyRow(uint32_t fromNode, uint32_t toNode, uint32_t index, double x, double y) {
  file_.Printf("%u;%u;%u;%.4f;%.4f\n", fromNode, toNode, index, x, y);
}

void CMervoExportBase::WriteTurnHeader() {
  file_.Printf("$TURN:FROMNODENO;VIANODENO;TONODENO;TSYSSET;TYPENO;CAPPRT");
  writeAttributeHeads(turnAttributes_);
}

void CMervoExportBase::WriteTurnRow(uint32_t fromNode, uint32_t viaNode, uint32_t toNode, uint32_t turnType,
                                    const std::wstring& tsysSet, const std::vector<double>& attributeValues) {
  // Turns take their transport systems from the caller, whereas link and connector rows list all
  // that were added. The capacity is the same fixed number for every turn.
  file_.Printf("%u;%u;%u;%s;%u;99999", fromNode, viaNode, toNode, utf8(tsysSet).c_str(), turnType);
  // Values are matched to the turn attributes by position; the smaller count keeps both indexes in
  // range.
  const std::size_t count = std::min(attributeValues.size(), turnAttributes_.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (turnAttributes_[i].dataType == MervoDataTypeInt) {
      file_.Printf(";%d", truncatedInt(attributeValues[i]));
    } else {
      file_.Printf(";%.4f", attributeValues[i]);
    }
  }
  file_.Printf("\n");
}

void CMervoExportBase::WriteZoneHeader() { file_.Printf("$ZONE:NO;NAME;XCOORD;YCOORD\n"); }

void CMervoExportBase::WriteZoneRow(uint32_t number, const std::wstring& name, double x, double y) {
  file_.Printf("%u;%s;%.4f;%.4f\n", number, utf8(name).c_str(), x, y);
}

void CMervoExportBase::WriteConnectorHeader() { file_.Printf("$CONNECTOR:ZONENO;NODENO;DIRECTION;TSYSSET\n"); }

void CMervoExportBase::WriteConnectorRow(uint32_t zone, uint32_t node, bool origin) {
  // One call covers one direction, "O" for origin or "D" for destination, so a connector used both
  // ways takes two calls.
  file_.Printf("%u;%u;%s;%s\n", zone, node, origin ? "O" : "D", utf8(GetTSysSet()).c_str());
}

void CMervoExportBase::WriteTableEnd() { file_.Printf("*\n"); }

}  // namespace zolvan::exchange
