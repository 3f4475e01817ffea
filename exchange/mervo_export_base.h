#pragma once
// CMervoExportBase: the writer of the planning product's net file. It knows
// nothing of the simulation network: it keeps the transport systems, modes,
// demand segments and user-defined attributes added to it, writes the header
// tables from them, and writes each object table's head and rows from the
// values its caller passes. The caller decides which objects become rows and
// writes the tables in the order of the file:
//
//   $ORVANE                                product marker
//   $VERSION:... / 6,000;Net;ENG;KM / *    version (MI in an imperial file)
//   * comment / *                          only with a comment
//   $NETPARA:... / 1.000;;scale;lht;4;4;4;4 / *
//   $TSYS, $MODE, $DEMANDSEGMENT, $USERATTDEF tables, each only with rows
//   $NODE, $LINK, $LINKPOLY, $TURN, $ZONE, $CONNECTOR tables, each ended
//   by the caller with WriteTableEnd
//
// Fields are separated by ";" and never quoted or escaped: a name holding
// ";" shifts the columns of its row, as the planning product reads it.
// Reals have four decimals and a point; the file is UTF-8 with line feeds
// and replaces an existing file only when it is closed complete.

#include "exchange/export_text_file.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CWorldPoint;

namespace zolvan::exchange {

enum MervoObjType : int32_t { MervoObjTypeLink = 0, MervoObjTypeTurn = 1, MervoObjTypeNode = 2 };
enum MervoDataType : int32_t {
  MervoDataTypeInt = 0,
  MervoDataTypeDouble = 1,
  MervoDataTypeShortLength = 2,
  MervoDataTypeText = 3
};

// The table key of an object type ("LINK", "TURN", "NODE") and the keyword
// of a data type ("INT", "DOUBLE", "ShortLength", "Text"); "?" after an
// internal-error report for any other value.
const char* MervoObjTypeStr(MervoObjType type);
const char* MervoDataTypeStr(MervoDataType type);

// km/h and km per mile: the one factor of both conversions of an imperial file.
inline constexpr double kKilometresPerMile = 1.60934;
// m per foot, for short lengths in an imperial file.
inline constexpr double kMetresPerFoot = 0.3048;
// The shortest link length the planning product accepts (km or mi).
inline constexpr double kMinLinkLength = 0.0001;

class CMervoExportBase {
 public:
  struct UserdefAttr {
    MervoObjType objType = MervoObjTypeLink;
    MervoDataType dataType = MervoDataTypeDouble;
    std::wstring attId;  // the column name of the values in the object table
    std::wstring code;
    std::wstring name;
    std::wstring comment;
  };

  CMervoExportBase(std::wstring fileName, bool metric);

  // Opens the file named at construction; false when it cannot be created
  // (or the name is empty, an internal error).
  bool OpenFile();
  // Writes the file and closes it; empties the stored name. False when the
  // file could not be written (the old file then stays).
  bool CloseFile();
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& GetFileError() const { return file_.Error(); }

  std::wstring comment;  // written as "* comment" when not empty

  void AddTSys(const std::wstring& code, const std::wstring& name);
  void AddMode(const std::wstring& code, const std::wstring& name, const std::wstring& tsysSet);
  void AddDemandSeg(const std::wstring& code, const std::wstring& name, const std::wstring& modeCode);
  void AddCarDefaults(bool addMode, bool addDemandSegment);
  void AddTruckDefaults(bool addMode, bool addDemandSegment);
  void AddUserdefAttr(MervoObjType objType, MervoDataType dataType, const std::wstring& attId,
                      const std::wstring& code, const std::wstring& name, const std::wstring& comment);
  // The codes of all transport systems in code order, joined by ",".
  std::wstring GetTSysSet() const;

  void WriteHeaderTables(bool leftHandTraffic);
  void WriteNodeHeader();
  void WriteNodeRow(uint32_t number, const std::wstring& name, double x, double y,
                    const std::vector<std::wstring>& attributeValues);
  void WriteNodeRowPlain(uint32_t number, const std::wstring& name, double x, double y);
  void WriteLinkHeader();
  // speedKmh in km/h and lengthM in m; converted for an imperial file.
  void WriteLinkRow(uint32_t number, const std::wstring& name, uint32_t fromNode, uint32_t toNode,
                    uint32_t linkType, uint32_t lanes, double speedKmh, uint32_t capacity, double lengthM,
                    const std::vector<double>& attributeValues);
  void WriteShortLinkHeader();
  void WriteShortLinkRow(uint32_t number, uint32_t fromNode, uint32_t toNode,
                         const std::vector<double>& attributeValues);
  void WriteLinkPolyHeader();
  void WriteLinkPoly(uint32_t fromNode, uint32_t toNode, const std::vector<CWorldPoint>& points);
  void WriteLinkPolyRow(uint32_t fromNode, uint32_t toNode, uint32_t index, double x, double y);
  void WriteTurnHeader();
  void WriteTurnRow(uint32_t fromNode, uint32_t viaNode, uint32_t toNode, uint32_t turnType,
                    const std::wstring& tsysSet, const std::vector<double>& attributeValues);
  void WriteZoneHeader();
  void WriteZoneRow(uint32_t number, const std::wstring& name, double x, double y);
  void WriteConnectorHeader();
  void WriteConnectorRow(uint32_t zone, uint32_t node, bool origin);
  // The attribute part of a link row: ";" and one value per link attribute.
  void WriteLinkUDA(const std::vector<double>& attributeValues);
  // The "*" line that ends an object table.
  void WriteTableEnd();

 private:
  void writeAttributeHeads(const std::vector<UserdefAttr>& attributes);

  ExportTextFile file_;
  std::wstring fileName_;
  bool metric_;
  std::map<std::wstring, std::wstring> tsys_;
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> modes_;
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> demandSegments_;
  std::vector<UserdefAttr> linkAttributes_;
  std::vector<UserdefAttr> turnAttributes_;
  std::vector<UserdefAttr> nodeAttributes_;
};

}  // namespace zolvan::exchange
