#include "exchange/mervo_export_base.h"

#include "platform/netmodel/world_point.h"
#include "platform/zutils/text_conversion.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/common/matrix_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zolvan::exchange {
namespace {

using testing::TempFolder;

using testing::ReadWholeFile;
std::string readFile(const std::string& path) { return ReadWholeFile(path); }

class NetFileWriter : public ::testing::Test {
 protected:
  std::string path() const { return (folder_.Path() / "net.net").string(); }
  std::wstring widePath() const { return ZUtils::Utf8ToWide(path()); }
  TempFolder folder_;
};

// The head of an imperial file byte for byte: version row with MI, the
// comment, the scale 1/1.60934 written 0.6214, left-hand traffic, and the
// definition tables in code order (T defined before C is listed after it).
TEST_F(NetFileWriter, HeadOfAnImperialFileByteForByte) {
  CMervoExportBase writer(widePath(), false);
  ASSERT_TRUE(writer.OpenFile());
  writer.comment = L"Generiert von Test";
  writer.AddTSys(L"T", L"Truck");
  writer.AddTSys(L"C", L"Car");
  writer.AddMode(L"C", L"Car", L"C");
  writer.AddDemandSeg(L"C", L"Car", L"C");
  writer.AddUserdefAttr(MervoObjTypeTurn, MervoDataTypeInt, L"T1", L"t1", L"Turn one", L"c");
  writer.AddUserdefAttr(MervoObjTypeLink, MervoDataTypeDouble, L"ZOLVAN_COST_900", L"Cost", L"Cost", L"1 - 900");
  writer.WriteHeaderTables(true);
  ASSERT_TRUE(writer.CloseFile());
  EXPECT_EQ(readFile(path()),
            "$ORVANE\n"
            "$VERSION:VERSNR;FILETYPE;LANGUAGE;UNIT\n"
            "6,000;Net;ENG;MI\n"
            "*\n"
            "* Generiert von Test\n"
            "*\n"
            "$NETPARA:NETVERSIONID;NETVERSIONNAME;SCALE;LEFTHANDTRAFFIC;COORDDECPLACES;LONGLENGTHDECPLACES;"
            "SHORTLENGTHDECPLACES;SPEEDDECPLACES\n"
            "1.000;;0.6214;1;4;4;4;4\n"
            "*\n"
            "$TSYS:CODE;NAME;TYPE;PCU\n"
            "C;Car;PRT;1.0\n"
            "T;Truck;PRT;1.0\n"
            "*\n"
            "$MODE:CODE;NAME;TSYSSET\n"
            "C;Car;C\n"
            "*\n"
            "$DEMANDSEGMENT:CODE;NAME;MODE\n"
            "C;Car;C\n"
            "*\n"
            "$USERATTDEF:OBJID;DATA_TYPE;DECIMALPLACES;ATTID;CODE;NAME;COMMENT\n"
            "LINK;DOUBLE;4;ZOLVAN_COST_900;Cost;Cost;1 - 900\n"
            "TURN;INT;0;T1;t1;Turn one;c\n"
            "*\n");
}

// A metric file without definitions and comment: no empty tables, and the
// object tables as the caller writes them, each head with its attribute
// columns, each row in its format, names written unchanged (";" included)
// and as UTF-8.
TEST_F(NetFileWriter, ObjectTablesOfAMetricFile) {
  CMervoExportBase writer(widePath(), true);
  ASSERT_TRUE(writer.OpenFile());
  writer.AddUserdefAttr(MervoObjTypeLink, MervoDataTypeInt, L"A", L"a", L"a", L"");
  writer.AddUserdefAttr(MervoObjTypeTurn, MervoDataTypeInt, L"B", L"b", L"b", L"");
  writer.AddUserdefAttr(MervoObjTypeTurn, MervoDataTypeDouble, L"C", L"c", L"c", L"");
  writer.WriteHeaderTables(false);
  writer.WriteNodeHeader();
  writer.WriteNodeRow(7, L"Bahnhofstra\u00dfe;Nord", 1250.5, -3.25, {});
  writer.WriteTableEnd();
  writer.WriteLinkHeader();
  writer.WriteLinkRow(1, L"", 7, 9, 0, 2, 50.0, 2700, 1.0, {-2.7});
  writer.WriteLinkRow(2, L"", 9, 7, 0, 1, 50.0, 900, 0.0, {2.7});
  writer.WriteTableEnd();
  writer.WriteLinkPolyHeader();
  writer.WriteLinkPoly(7, 9, {CWorldPoint(1, 2), CWorldPoint(3, 4, 99)});
  writer.WriteLinkPoly(9, 7, {});
  writer.WriteTableEnd();
  writer.WriteTurnHeader();
  writer.WriteTurnRow(7, 9, 7, 4, L"", {2.7, 2.7});
  writer.WriteTableEnd();
  writer.WriteZoneHeader();
  writer.WriteZoneRow(3, L"Parking lot 4", 10, 20);
  writer.WriteTableEnd();
  writer.WriteConnectorHeader();
  writer.WriteConnectorRow(3, 7, true);
  writer.WriteConnectorRow(3, 9, false);
  writer.WriteTableEnd();
  ASSERT_TRUE(writer.CloseFile());
  const std::string text = readFile(path());
  const std::string tables = text.substr(text.find("1.000;;"));
  EXPECT_EQ(tables,
            "1.000;;1.0000;0;4;4;4;4\n"
            "*\n"
            "$USERATTDEF:OBJID;DATA_TYPE;DECIMALPLACES;ATTID;CODE;NAME;COMMENT\n"
            "LINK;INT;0;A;a;a;\n"
            "TURN;INT;0;B;b;b;\n"
            "TURN;DOUBLE;4;C;c;c;\n"
            "*\n"
            "$NODE:NO;NAME;XCOORD;YCOORD\n"
            "7;Bahnhofstra\xc3\x9f" "e;Nord;1250.5000;-3.2500\n"
            "*\n"
            "$LINK:NO;NAME;FROMNODENO;TONODENO;TSYSSET;TYPENO;NUMLANES;V0PRT;CAPPRT;LENGTH;A\n"
            "1;;7;9;;0;2;50.0000;2700;0.0010;-2\n"
            "2;;9;7;;0;1;50.0000;900;0.0001;2\n"
            "*\n"
            "$LINKPOLY:FROMNODENO;TONODENO;INDEX;XCOORD;YCOORD\n"
            "7;9;1;1.0000;2.0000\n"
            "7;9;2;3.0000;4.0000\n"
            "*\n"
            "$TURN:FROMNODENO;VIANODENO;TONODENO;TSYSSET;TYPENO;CAPPRT;B;C\n"
            "7;9;7;;4;99999;2;2.7000\n"
            "*\n"
            "$ZONE:NO;NAME;XCOORD;YCOORD\n"
            "3;Parking lot 4;10.0000;20.0000\n"
            "*\n"
            "$CONNECTOR:ZONENO;NODENO;DIRECTION;TSYSSET\n"
            "3;7;O;\n"
            "3;9;D;\n"
            "*\n");
  EXPECT_EQ(text.find('\r'), std::string::npos) << "line ends are line feeds only";
}

// Link rows convert speed and length: km/h and km in a metric file, mph
// and miles (factor 1.60934) in an imperial one; below 0.0001 the minimum.
TEST_F(NetFileWriter, LinkRowUnits) {
  struct Row {
    const char* why;
    bool metric;
    double speedKmh;
    double lengthM;
    const char* expected;
  };
  const Row rows[] = {
      {"a mile at 50 km/h in miles", false, 50.0, 1609.34, "1;;1;2;;0;1;31.0686;900;1.0000\n"},
      {"a metre is 0.0010 km", true, 50.0, 1.0, "1;;1;2;;0;1;50.0000;900;0.0010\n"},
      {"5 cm is below the minimum", true, 50.0, 0.05, "1;;1;2;;0;1;50.0000;900;0.0001\n"},
      {"a NaN length is the minimum", true, 50.0, std::nan(""), "1;;1;2;;0;1;50.0000;900;0.0001\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CMervoExportBase writer(widePath(), r.metric);
    ASSERT_TRUE(writer.OpenFile());
    writer.WriteLinkRow(1, L"", 1, 2, 0, 1, r.speedKmh, 900, r.lengthM, {});
    ASSERT_TRUE(writer.CloseFile());
    EXPECT_EQ(readFile(path()), r.expected);
  }
}

// Definitions: a duplicate code keeps the first entry and is an internal
// error; the transport-system set lists the codes in code order.
TEST_F(NetFileWriter, DuplicateTransportSystemKeepsTheFirst) {
  testing::AssertReportCounter reports;
  CMervoExportBase writer(widePath(), true);
  writer.AddTSys(L"T", L"Truck");
  writer.AddTSys(L"C", L"Car");
  writer.AddTSys(L"C", L"Other");
  EXPECT_EQ(reports.Count(), 1u);
  EXPECT_EQ(writer.GetTSysSet(), L"C,T");
  ASSERT_TRUE(writer.OpenFile());
  writer.WriteHeaderTables(false);
  writer.WriteConnectorRow(1, 2, true);
  ASSERT_TRUE(writer.CloseFile());
  const std::string text = readFile(path());
  EXPECT_NE(text.find("C;Car;PRT;1.0\nT;Truck;PRT;1.0\n"), std::string::npos);
  EXPECT_NE(text.find("1;2;O;C,T\n"), std::string::npos);
}

// A file that cannot be created (its folder is missing) fails to open; an
// existing file of the same name is kept until the new one is complete.
TEST_F(NetFileWriter, AnExistingFileIsReplacedOnlyWhenComplete) {
  CMervoExportBase missing(ZUtils::Utf8ToWide((folder_.Path() / "no" / "net.net").string()), true);
  EXPECT_FALSE(missing.OpenFile());
  folder_.Write("net.net", "old");
  {
    CMervoExportBase writer(widePath(), true);
    ASSERT_TRUE(writer.OpenFile());
    writer.WriteHeaderTables(false);
    EXPECT_EQ(readFile(path()), "old");
  }  // destroyed without CloseFile: nothing replaced
  EXPECT_EQ(readFile(path()), "old");
}

}  // namespace
}  // namespace zolvan::exchange
