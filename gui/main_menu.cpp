/*
 * Builds the main window's menus and toolbars from constant tables. BuildMainMenu opens an update
 * on the window, gathers the check rules and lets build walk kMainMenu and, when the setting
 * allows it, kDiagnosticsMenu, turning each row into one call on the window. Rows are tied
 * together by id alone: a row names the id of its parent, an alias the id of an entry added
 * earlier, a check rule or toolbar button the id of its command. The toolbars follow the menus,
 * then come the calls for the first command states, and the update is closed last.
 */
#include "gui/main_menu.h"

#include "services/gui_settings.h"
#include "app/gui_view_settings.h"
#include "gui/command_ids.h"
#include "gui/command_states.h"
#include "gui/diagnostics_entries.h"
#include "gui/main_window.h"
#include "platform/ui/main_window_ui.h"
#include "platform/ui/view_manager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zolvan::gui {
namespace {

// The kind picks the window call in build and decides which fields of the row count. Only Menu and
// Popup rows record a category, so only they can serve as parents. The switch in build has no
// default, so a new kind needs its own case there or its rows are dropped silently.
enum class Row { Menu, Entry, Popup, Alias, RecentFiles };

// One item of the tree, in creation order. For an alias `id` is the
// aliased command.
struct MenuRow {
  // Selects the case in build; the fields below are read according to it.
  Row kind;
  // Id of the menu or pop-up that holds the row, 0 for a top-level menu. The parent's row must
  // stand earlier in the same table, since build looks up the category there as it goes.
  int32_t parent;
  // Also the key into the check rules: an entry whose id has a rule becomes checkable, with
  // nothing in the table itself to show it.
  int32_t id;
  // Null in alias rows, which take no text of their own. A single & marks the mnemonic and &&
  // stands for a literal ampersand, so "&Ramps && Stairs" reads "Ramps & Stairs" with R as its
  // mnemonic.
  const wchar_t* text;
  // Passed on for every kind except Menu, where build ignores it.
  bool beginGroup;
};

// The separator belongs to the row below it. When a row marked G is removed or moved, the next row
// of its group has to take over the G, or two groups run together.
constexpr bool G = true;   // begins a group: a separator stands before it
constexpr bool N = false;

// The order of the rows is the order in which they are added. Top-level menus come first under
// their named ids, while their children give the parent as a number: the File rows say 110000, so
// kMenuFile must have that value for them to find the category "File". Every alias stands below
// the entry it repeats, for example 140306, defined under Intersection Control and repeated under
// Graphics & Presentation. Keep that order when moving entries, and give a new entry an id not yet
// used in either table.
constexpr MenuRow kMainMenu[] = {
    {Row::Menu, 0, kMenuFile, L"&File", N},
    {Row::Menu, 0, kMenuEdit, L"&Edit", N},
    {Row::Menu, 0, kMenuView, L"&View", N},
    {Row::Menu, 0, kMenuLists, L"&Lists", N},
    {Row::Menu, 0, kMenuBaseData, L"Base &Data", N},
    {Row::Menu, 0, kMenuTraffic, L"T&raffic", N},
    {Row::Menu, 0, kMenuSignalControl, L"S&ignal Control", N},
    {Row::Menu, 0, kMenuSimulation, L"&Simulation", N},
    {Row::Menu, 0, kMenuEvaluation, L"Eval&uation", N},
    {Row::Menu, 0, kMenuPresentation, L"&Presentation", N},
    {Row::Menu, 0, kMenuTest, L"&Test", N},
    {Row::Menu, 0, kMenuScripts, L"S&cripts", N},
    {Row::Menu, 0, kMenuHelp, L"&Help", N},

    // File
    {Row::Entry, 110000, 110001, L"&New", G},
    {Row::Entry, 110000, 110002, L"&Open...", N},
    {Row::Entry, 110000, 110010, L"Open &Layout...", N},
    {Row::Entry, 110000, 110011, L"Open &Default Layout", N},
    {Row::Popup, 110000, 110100, L"&Read Additionally", N},
    {Row::Entry, 110100, 110101, L"&Network...", G},
    {Row::Entry, 110100, 110103, L"Named L&ist Layouts...", N},
    {Row::Entry, 110100, 110104, L"Named N&etwork Editor Layouts...", N},
    {Row::Entry, 110000, 110003, L"&Save", G},
    {Row::Entry, 110000, 110004, L"Save &As...", N},
    {Row::Entry, 110000, 110012, L"Save La&yout As...", N},
    {Row::Entry, 110000, 110013, L"Save Layout As De&fault", N},
    {Row::Popup, 110000, 110200, L"&Import", G},
    {Row::Entry, 110200, 110201, L"&ANM...", G},
    {Row::Entry, 110200, 110202, L"A&NM Adaptive...", N},
    {Row::Entry, 110200, 110203, L"&Synchro 7...", G},
    {Row::Entry, 110200, 110204, L"S&ynchro 7 Adaptive...", N},
    {Row::Entry, 110200, 110206, L"&CAD for Pedestrian Areas...", G},
    {Row::Popup, 110000, 110300, L"&Export", N},
    {Row::Entry, 110300, 110301, L"NTQ &Mervo (Nodes/Edges)...", N},
    {Row::Entry, 110300, 110302, L"&3ds Max...", N},
    {Row::Entry, 110000, 110008, L"Open &Working Directory", G},
    {Row::RecentFiles, 110000, 119901, L"Recently Used File", G},
    {Row::Entry, 110000, 110009, L"E&xit", G},

    // Edit
    {Row::Entry, 120000, 120001, L"&Undo", G},
    {Row::Entry, 120000, 120003, L"&Redo", N},
    {Row::Entry, 120000, 120010, L"R&otate Network...", G},
    {Row::Entry, 120000, 120011, L"Tra&nslate Network...", N},
    {Row::Entry, 120000, 120012, L"User &Preferences...", G},

    // View
    {Row::Entry, 130000, 130001, L"Open New Network &Editor", G},
    {Row::Entry, 130000, 130002, L"Network &Objects", G},
    {Row::Entry, 130000, 130003, L"Le&vels", N},
    {Row::Entry, 130000, 130006, L"&Backgrounds", N},
    {Row::Entry, 130000, 130004, L"Quick &View", N},
    {Row::Entry, 130000, 130005, L"Smart &Map", N},
    {Row::Entry, 130000, 130009, L"Messa&ges", G},
    {Row::Popup, 130000, 130100, L"S&tatus Bar", N},
    {Row::Entry, 130100, 130101, L"&Simulation Second", G},
    {Row::Entry, 130100, 130102, L"&Time", N},
    {Row::Entry, 130000, 130010, L"&Quick Mode", G},
    {Row::Entry, 130000, 130011, L"Simple &Network Display", N},

    // Lists
    {Row::Popup, 140000, 140100, L"&Base Data", N},
    {Row::Entry, 140100, 140101, L"2D/&3D Model Segments", G},
    {Row::Entry, 140100, 140102, L"2D/3D &Models", N},
    {Row::Popup, 140100, 14010300, L"&Functions", G},
    {Row::Entry, 14010300, 14010301, L"Maximum &Acceleration", N},
    {Row::Entry, 14010300, 14010302, L"Desired A&cceleration", N},
    {Row::Entry, 14010300, 14010303, L"Maximum &Deceleration", N},
    {Row::Entry, 14010300, 14010304, L"Desired D&eceleration", N},
    {Row::Popup, 140100, 14010400, L"&Distributions", N},
    {Row::Entry, 14010400, 14010401, L"&Desired Speed", G},
    {Row::Entry, 14010400, 14010402, L"&Power", N},
    {Row::Entry, 14010400, 14010403, L"&Weight", N},
    {Row::Entry, 14010400, 14010404, L"&Time", G},
    {Row::Entry, 14010400, 14010405, L"&Location", N},
    {Row::Entry, 14010400, 14010406, L"&Occupancy", N},
    {Row::Entry, 14010400, 14010407, L"2D/3D &Model", G},
    {Row::Entry, 14010400, 14010408, L"&Color", N},
    {Row::Entry, 140100, 140105, L"&Vehicle Types", G},
    {Row::Entry, 140100, 140106, L"Vehicle &Classes", N},
    {Row::Entry, 140100, 140107, L"Dr&iving Behaviors", N},
    {Row::Entry, 140100, 140108, L"Link &Behavior Types", N},
    {Row::Entry, 140100, 140109, L"&Pedestrian Types", G},
    {Row::Entry, 140100, 140110, L"Pedestrian Cla&sses", N},
    {Row::Entry, 140100, 140111, L"&Walking Behaviors", N},
    {Row::Entry, 140100, 140112, L"&Area Behavior Types", N},
    {Row::Entry, 140100, 140113, L"Displa&y Types", G},
    {Row::Entry, 140100, 140114, L"&Levels", N},
    {Row::Entry, 140100, 140115, L"&Time Intervals", N},
    {Row::Popup, 140000, 140200, L"&Network", N},
    {Row::Entry, 140200, 140201, L"&Links", G},
    {Row::Entry, 140200, 140202, L"&Desired Speed Decisions", N},
    {Row::Entry, 140200, 140203, L"Reduced &Speed Areas", N},
    {Row::Entry, 140200, 140204, L"&Zones", G},
    {Row::Entry, 140200, 140205, L"&Nodes", N},
    {Row::Entry, 140200, 140206, L"&Edges", N},
    {Row::Entry, 140200, 140207, L"&Areas", G},
    {Row::Entry, 140200, 140208, L"&Obstacles", N},
    {Row::Entry, 140200, 140209, L"&Ramps && Stairs", N},
    {Row::Popup, 140000, 140300, L"&Intersection Control", N},
    {Row::Entry, 140300, 140301, L"&Conflict Areas", N},
    {Row::Entry, 140300, 140302, L"&Priority Rules", N},
    {Row::Entry, 140300, 140303, L"&Stop Signs", N},
    {Row::Entry, 140300, 140304, L"S&ignal Controllers", G},
    {Row::Entry, 140300, 140305, L"Signal &Heads", N},
    {Row::Entry, 140300, 140306, L"&3D Traffic Signals", N},
    {Row::Entry, 140300, 140307, L"&Detectors", N},
    {Row::Entry, 140300, 140308, L"Signal Controller Co&mmunication", G},
    {Row::Popup, 140000, 140400, L"P&rivate Transport", G},
    {Row::Entry, 140400, 140402, L"&Parking Lots", N},
    {Row::Entry, 140400, 140401, L"Vehicle &Compositions", N},
    {Row::Entry, 140400, 140403, L"&Inputs", N},
    {Row::Popup, 140400, 14040400, L"&Routes", N},
    {Row::Entry, 14040400, 14040401, L"S&tatic Routing Decisions", N},
    {Row::Entry, 14040400, 14040402, L"&Static Routes", N},
    {Row::Entry, 14040400, 14040403, L"P&artial Routing Decisions", N},
    {Row::Entry, 14040400, 14040404, L"&Partial Routes", N},
    {Row::Entry, 14040400, 14040405, L"Park&ing Routing Decisions", N},
    {Row::Entry, 14040400, 14040406, L"Par&king Routes", N},
    {Row::Entry, 14040400, 14040407, L"Managed &Lane Routing Decisions", G},
    {Row::Entry, 14040400, 14040408, L"&Managed Lane Routes", N},
    {Row::Entry, 14040400, 14040409, L"R&oute Closure Decisions", G},
    {Row::Entry, 14040400, 14040410, L"&Route Closures", N},
    {Row::Entry, 14040400, 14040411, L"&Dynamic Routing Decisions", N},
    {Row::Entry, 140400, 140406, L"&Toll Pricing Calculation Models", G},
    {Row::Entry, 140400, 140405, L"&Managed Lanes Facilities", N},
    {Row::Popup, 140000, 140500, L"P&ublic Transport", N},
    {Row::Entry, 140500, 140501, L"PT &Stops", N},
    {Row::Entry, 140500, 140502, L"PT &Lines", N},
    {Row::Entry, 140500, 140503, L"PT &Partial Routing Decisions", N},
    {Row::Entry, 140500, 140504, L"PT Partial &Routes", N},
    {Row::Popup, 140000, 140600, L"&Pedestrian Traffic", N},
    {Row::Entry, 140600, 140601, L"Pedestrian &Compositions", N},
    {Row::Entry, 140600, 140602, L"&Inputs", N},
    {Row::Entry, 140600, 140603, L"S&tatic Routing Decisions", G},
    {Row::Entry, 140600, 140604, L"&Static Routes", N},
    {Row::Entry, 140600, 140605, L"P&artial Routing Decisions", N},
    {Row::Entry, 140600, 140606, L"&Partial Routes", N},
    {Row::Popup, 140000, 140700, L"&Graphics && Presentation", G},
    {Row::Entry, 140700, 140701, L"&Background Images", N},
    {Row::Entry, 140700, 140702, L"&Pavement Markings", N},
    {Row::Alias, 140700, 140306, nullptr, N},
    {Row::Entry, 140700, 140703, L"Static 3D &Models", N},
    {Row::Entry, 140700, 140704, L"&Camera Positions", G},
    {Row::Entry, 140700, 140705, L"&Storyboards", N},
    {Row::Entry, 140700, 140706, L"A&nimation Recordings", N},
    {Row::Popup, 140000, 140800, L"&Measurements", G},
    {Row::Entry, 140800, 140801, L"Data Collection &Points", N},
    {Row::Entry, 140800, 140802, L"Data &Collection Measurements", N},
    {Row::Entry, 140800, 140804, L"&Delay Measurements", N},
    {Row::Entry, 140800, 140805, L"&Queue Counters", N},
    {Row::Entry, 140800, 140803, L"Vehicle &Travel Time Measurements", N},
    {Row::Entry, 140800, 140807, L"Sections", G},
    {Row::Entry, 140800, 140806, L"Area &Measurements", G},
    {Row::Entry, 140800, 140808, L"Pedestrian Travel T&ime Measurements", N},
    {Row::Popup, 140000, 140900, L"&Results", N},
    {Row::Entry, 140900, 140902, L"Simulation R&uns", N},
    {Row::Entry, 140900, 140901, L"&Network Performance", N},
    {Row::Entry, 140900, 140903, L"&Vehicles In Network", G},
    {Row::Entry, 140900, 140904, L"Data &Collection", G},
    {Row::Entry, 140900, 140905, L"&Delays", N},
    {Row::Entry, 140900, 140906, L"&Link Segments", N},
    {Row::Entry, 140900, 140907, L"N&odes", N},
    {Row::Entry, 140900, 140908, L"Path&s", N},
    {Row::Entry, 140900, 140909, L"&Queue Lengths", N},
    {Row::Entry, 140900, 140910, L"Vehicle &Travel Times", N},
    {Row::Entry, 140900, 140911, L"&Pedestrians In Network", G},
    {Row::Entry, 140900, 140912, L"&Areas", G},
    {Row::Entry, 140900, 140913, L"Area &Measurements", N},
    {Row::Entry, 140900, 140914, L"&Ramps && Stairs", N},
    {Row::Entry, 140900, 140915, L"Pedestrian Travel T&imes", N},

    // Base Data
    {Row::Entry, 150000, 150001, L"&Network Settings", N},
    {Row::Alias, 150000, 140101, nullptr, G},
    {Row::Alias, 150000, 140102, nullptr, N},
    {Row::Popup, 150000, 150100, L"&Functions", G},
    {Row::Alias, 150100, 14010301, nullptr, N},
    {Row::Alias, 150100, 14010302, nullptr, N},
    {Row::Alias, 150100, 14010303, nullptr, N},
    {Row::Alias, 150100, 14010304, nullptr, N},
    {Row::Popup, 150000, 150200, L"&Distributions", N},
    {Row::Alias, 150200, 14010401, nullptr, G},
    {Row::Alias, 150200, 14010402, nullptr, N},
    {Row::Alias, 150200, 14010403, nullptr, N},
    {Row::Alias, 150200, 14010404, nullptr, G},
    {Row::Alias, 150200, 14010405, nullptr, N},
    {Row::Alias, 150200, 14010406, nullptr, N},
    {Row::Alias, 150200, 14010407, nullptr, G},
    {Row::Alias, 150200, 14010408, nullptr, N},
    {Row::Alias, 150000, 140105, nullptr, G},
    {Row::Alias, 150000, 140106, nullptr, N},
    {Row::Alias, 150000, 140107, nullptr, N},
    {Row::Alias, 150000, 140108, nullptr, N},
    {Row::Alias, 150000, 140109, nullptr, G},
    {Row::Alias, 150000, 140110, nullptr, N},
    {Row::Alias, 150000, 140111, nullptr, N},
    {Row::Alias, 150000, 140112, nullptr, N},
    {Row::Alias, 150000, 140113, nullptr, G},
    {Row::Alias, 150000, 140114, nullptr, N},
    {Row::Alias, 150000, 140115, nullptr, N},

    // Traffic
    {Row::Alias, 160000, 140401, nullptr, N},
    {Row::Alias, 160000, 140601, nullptr, N},
    {Row::Entry, 160000, 160001, L"Pedestrian &OD matrix...", N},
    {Row::Popup, 160000, 160100, L"&Dynamic Assignment", G},
    {Row::Entry, 160100, 160101, L"Assignment &Parameters...", N},
    {Row::Alias, 160100, 140204, nullptr, N},
    {Row::Alias, 160100, 140206, nullptr, N},
    {Row::Alias, 160100, 140908, nullptr, N},
    {Row::Entry, 160100, 160106, L"Create &Static Routing from Assignment", G},
    {Row::Entry, 160100, 160107, L"NTQ &Mervo Assignment", N},
    {Row::Alias, 160000, 140406, nullptr, G},
    {Row::Alias, 160000, 140405, nullptr, N},

    // Signal Control
    {Row::Alias, 170000, 140304, nullptr, N},
    {Row::Alias, 170000, 140308, nullptr, N},
    {Row::Entry, 170000, 170001, L"&Optimize All Fixed Time Signal Controllers", N},

    // Simulation
    {Row::Entry, 180000, 180001, L"&Parameters...", N},
    {Row::Entry, 180000, 180002, L"&Continuous", G},
    {Row::Entry, 180000, 180003, L"&Single Step", N},
    {Row::Entry, 180000, 180004, L"S&top", N},

    // Evaluation
    {Row::Entry, 190000, 190001, L"&Configuration...", G},
    {Row::Entry, 190000, 190002, L"&Database Configuration...", N},
    {Row::Entry, 190000, kCmdEmissions, L"&Emissions...", N},
    {Row::Popup, 190000, 190200, L"&Measurement Definition", G},
    {Row::Alias, 190200, 140802, nullptr, N},
    {Row::Alias, 190200, 140804, nullptr, N},
    {Row::Alias, 190200, 140806, nullptr, G},
    {Row::Popup, 190000, 190100, L"&Windows", G},
    {Row::Entry, 190100, 190101, L"&Signal Times Table...", N},
    {Row::Entry, 190100, 190102, L"SC &Detector Record...", N},
    {Row::Entry, 190100, 190103, L"Signal &Changes...", N},
    {Row::Popup, 190000, 190300, L"&Result Lists", N},
    {Row::Alias, 190300, 140902, nullptr, N},
    {Row::Alias, 190300, 140901, nullptr, N},
    {Row::Alias, 190300, 140903, nullptr, G},
    {Row::Alias, 190300, 140904, nullptr, G},
    {Row::Alias, 190300, 140905, nullptr, N},
    {Row::Alias, 190300, 140906, nullptr, N},
    {Row::Alias, 190300, 140907, nullptr, N},
    {Row::Alias, 190300, 140908, nullptr, N},
    {Row::Alias, 190300, 140909, nullptr, N},
    {Row::Alias, 190300, 140910, nullptr, N},
    {Row::Alias, 190300, 140911, nullptr, G},
    {Row::Alias, 190300, 140912, nullptr, G},
    {Row::Alias, 190300, 140913, nullptr, N},
    {Row::Alias, 190300, 140914, nullptr, N},
    {Row::Alias, 190300, 140915, nullptr, N},

    // Presentation
    {Row::Alias, 200000, 140704, nullptr, N},
    {Row::Alias, 200000, 140705, nullptr, N},
    {Row::Entry, 200000, 200001, L"Record &AVIs", N},
    {Row::Entry, 200000, 200002, L"3D Anti-A&liasing", N},
    {Row::Entry, 200000, 200007, L"C&ontinuous", G},
    {Row::Entry, 200000, 200009, L"&Single Step", N},
    {Row::Entry, 200000, 200011, L"Sto&p", N},
    {Row::Entry, 200000, 200010, L"Single Step R&everse", N},
    {Row::Entry, 200000, 200008, L"Continuous Re&verse", N},
    {Row::Alias, 200000, 140706, nullptr, G},
    {Row::Entry, 200000, 200005, L"&Record Animations", N},

    // Test
    {Row::Entry, 210000, 210001, L"&Continuous", N},
    {Row::Entry, 210000, 210002, L"&Single Step", N},
    {Row::Entry, 210000, 210003, L"Sto&p", N},
    {Row::Entry, 210000, 210004, L"Macro &Recording", G},
    {Row::Entry, 210000, 210005, L"Run &Macro", G},
    {Row::Entry, 210000, 210006, L"&Edit Macro", N},

    // Scripts
    {Row::Entry, 220000, 220001, L"&Run Script File...", N},

    // Help
    {Row::Entry, 230000, 230001, L"Online &Help...", G},
    {Row::Entry, 230000, 230005, L"&FAQ Online", G},
    {Row::Entry, 230000, 230006, L"&Service Pack Download", N},
    {Row::Entry, 230000, 230007, L"&Technical Support", N},
    {Row::Popup, 230000, 230100, L"&Examples", G},
    {Row::Entry, 230100, 230101, L"Open &Demo Directory", G},
    {Row::Entry, 230100, 230102, L"Open &Training Directory", N},
    {Row::Entry, 230000, 230004, L"Register &COM Server", G},
    {Row::Entry, 230000, 230003, L"&About...", N},
};

// A separate table because it is built only when the diagnostics menu is active. It goes through
// its own call of build, with a fresh category map, so its rows can only have parents from this
// table. Its check states come from the loops in checkRules, not from the fixed list there.
constexpr MenuRow kDiagnosticsMenu[] = {
    {Row::Menu, 0, kMenuDiagnostics, L"Diagnostics", N},
    {Row::Popup, 990000, 990800, L"Internal Link Objects", G},
    {Row::Entry, 990800, 990801, L"Parking Lot Decisions and Stop Signs", N},
    {Row::Entry, 990800, 990802, L"Node Evaluation Objects", N},
    {Row::Entry, 990000, 990001, L"Show QuadTree", G},
    {Row::Entry, 990000, 990002, L"Show Level Partitions", N},
    {Row::Entry, 990000, 990003, L"Show Ramp Partitions", N},
    {Row::Entry, 990000, 990004, L"Show Pedestrian Route Graph", N},
    {Row::Entry, 990000, 990005, L"Show Pedestrian/Vehicle Interaction Areas", N},
    {Row::Entry, 990000, 990006, L"Log Pedestrian detailed route", N},
    {Row::Popup, 990000, 990100, L"Internal Ramp Geometries", G},
    {Row::Entry, 990100, 990101, L"Show Internal Ramp Obstacles", N},
    {Row::Entry, 990100, 990102, L"Show Internal Ramp Overlaps", N},
    {Row::Popup, 990000, 990200, L"Pedestrian Model Grids", G},
    {Row::Entry, 990200, 990201, L"None", N},
    {Row::Entry, 990200, 990202, L"Walls", N},
    {Row::Entry, 990200, 990203, L"Potential", N},
    {Row::Entry, 990200, 990204, L"Potential Use Large Steps (Tolvik only)", N},
    {Row::Entry, 990200, 990205, L"Potential Cell Cost", N},
    {Row::Entry, 990200, 990206, L"Potential Gradient", N},
    {Row::Entry, 990200, 990207, L"Close To Obstacle (Tolvik only)", N},
    {Row::Entry, 990200, 990208, L"Dynamic Potential", N},
    {Row::Entry, 990200, 990209, L"Dynamic Potential Cell Cost Dynamic", N},
    {Row::Entry, 990200, 990210, L"Dynamic Potential Gradient", N},
    {Row::Popup, 990000, 990400, L"Pedestrian Styles", G},
    {Row::Entry, 990400, 990401, L"Show Pedestrian Style None", N},
    {Row::Entry, 990400, 990402, L"Show Pedestrian Style Partition", N},
    {Row::Entry, 990400, 990403, L"Show Pedestrian Style Ghost Partition", N},
    {Row::Entry, 990400, 990410, L"Show Pedestrian Noses", G},
    {Row::Popup, 990000, 990500, L"Pedestrian PT Usage", G},
    {Row::Entry, 990500, 990501, L"Show areas with PT usage for selected PT Stop", N},
    {Row::Entry, 990500, 990502, L"Show queuing and entry areas for selected PT Stop", N},
    {Row::Entry, 990500, 990503, L"Show PT vehicle geometry for selected PT Stop", N},
    {Row::Popup, 990000, 990900, L"3D Mode", G},
    {Row::Entry, 990900, 990901, L"Render Storyboards", N},
    {Row::Entry, 990900, 990902, L"Render Bounding Spheres", N},
    {Row::Entry, 990900, 990903, L"Enable logging for OpenGL Errors", N},
    {Row::Entry, 990900, 990904, L"Render Network Bounding Box", N},
    {Row::Entry, 990900, 990905, L"Check Stencil Buffer", N},
    {Row::Entry, 990000, 990920, L"Remove Redundant Connector Points", G},
};

// The first check state of a checkable entry, and its radio group.
struct CheckRule {
  // Called once per build of the entry, to get the state it starts with. Later changes of the
  // setting do not pass through here.
  std::function<bool()> checked;
  // Empty for an entry that is ticked on its own. Entries sharing a name form one group. The
  // pointer does not own its text, so it must point to something that outlives the rule, such as a
  // literal.
  const wchar_t* radioGroup = L"";
};

// Collects the rules by command id, in three steps: a fixed list, the diagnostics entries, then
// the two radio groups. Assigning through rules[id] replaces an earlier rule, so where an id turns
// up twice the later step wins, and a radio rule takes precedence over one from
// kDiagnosticsEntries. An id without a row in the tables does no harm, since build only looks up
// the ids of its rows.
std::map<int32_t, CheckRule> checkRules() {
  // Two of these ask the view manager for the current state, Quick Mode (130010) and Simple
  // Network Display (130011). The others start with a constant: Simulation Second ticked, the rest
  // not. None of them names a radio group, not even the status bar pair 130101 and 130102.
  std::map<int32_t, CheckRule> rules = {
      {130101, {[] { return true; }}},
      {130102, {[] { return false; }}},
      {130010, {[] { return CViewManager::GetViewManager().IsQuickModeEnabled(); }}},
      {130011, {[] { return CViewManager::GetViewManager().IsSimpleNetworkDisplayEnabled(); }}},
      {200001, {[] { return false; }}},
      {200002, {[] { return false; }}},
      {200005, {[] { return false; }}},
      {210004, {[] { return false; }}},
  };
  // The capture by reference binds to the element of kDiagnosticsEntries, not to a copy made for
  // the iteration, so the rule stays usable after the loop for as long as that table exists.
  for (const DiagnosticsEntry& entry : kDiagnosticsEntries)
    rules[entry.id] = {[&entry] { return IsDiagnosticsEntryChecked(entry); }};
  // The offset from the first id is the grid type: the command two after the first is ticked
  // exactly when the setting is 2. The ids must therefore be consecutive and in the order of the
  // types, and a setting outside the range leaves the whole group unticked. The id is captured by
  // value because the loop variable changes and is gone when the rule is called.
  for (int32_t id = kCmdFirstPedestrianModelGrid; id <= kCmdLastPedestrianModelGrid; ++id)
    rules[id] = {[id] { return GuiSettings::CDiagnostics::ShowPedestrianModelGridType() == id - kCmdFirstPedestrianModelGrid; },
                 L"DiagnosticsPedModelGrids"};
  // Works like the grid loop, with the offset compared to the debug style and a group name of its
  // own, so that choosing a style and choosing a grid stay independent.
  for (int32_t id = kCmdFirstPedestrianStyle; id <= kCmdLastPedestrianStyle; ++id)
    rules[id] = {[id] { return GuiSettings::CDiagnostics::ShowPedestrianDebugStyle() == id - kCmdFirstPedestrianStyle; },
                 L"DiagnosticsPedStyles"};
  return rules;
}

// A top-level menu's text without its mnemonic: the category of its items.
std::wstring categoryOf(const std::wstring& menuText) {
  // Built up character by character: "T&raffic" becomes "Traffic" and "Base &Data" becomes "Base
  // Data".
  std::wstring category;
  for (std::size_t i = 0; i < menuText.size(); ++i) {
    // An ampersand before any other character is the mnemonic mark. Only the mark is skipped; the
    // letter after it is copied in the next pass.
    if (menuText[i] == L'&' && i + 1 < menuText.size() && menuText[i + 1] != L'&') continue;
    // Reached for a doubled ampersand: stepping over the first one lets the second be copied, so
    // "A && B" gives "A & B".
    if (menuText[i] == L'&') ++i;
    category += menuText[i];
  }
  return category;
}

// The Messages entry stands in the View menu but belongs to the Help category.
constexpr int32_t kCmdMessages = 130009;
// Has to match what categoryOf makes of the Help menu's text, "&Help". Nothing links the two, so
// renaming that menu means changing this as well.
constexpr const wchar_t* kMessagesCategory = L"Help";

// Adds the rows of one table in a single pass from top to bottom. Taking the array by reference
// lets Size be deduced, so both tables go through the same code and no row count has to be kept up
// to date.
template <std::size_t Size>
void build(CHauptfensterUI& window, const MenuRow (&rows)[Size], const std::map<int32_t, CheckRule>& checks) {
  // Filled while the rows are walked, which is why a parent has to come before its children. It
  // lives for one call, so nothing carries over from one table to the next.
  std::map<int32_t, std::wstring> categories;  // the category of each menu and pop-up
  for (const MenuRow& row : rows) {
    // Alias rows have a null text, and a std::wstring must not be constructed from a null pointer.
    const std::wstring text = row.text ? row.text : L"";
    // A parent that has not been seen gives an empty category, not an error. That is normal for
    // the top-level menus with their parent 0; for any other row it means that its parent stands
    // too late in the table or has a different id.
    const std::wstring parentCategory = categories.contains(row.parent) ? categories[row.parent] : std::wstring();
    switch (row.kind) {
      case Row::Menu:
        window.AddMenu(text, row.id);
        // This is where every category starts; the pop-ups below only hand it on.
        categories[row.id] = categoryOf(text);
        break;
      case Row::Popup:
        window.AddPopupMenu(parentCategory, row.parent, text, row.id, row.beginGroup);
        // A pop-up passes on its parent's category, not its own text, so nesting does not matter.
        // Maximum Acceleration (14010301) sits in 14010300, which sits in 140100, which sits in
        // 140000, and so its category is "Lists".
        categories[row.id] = parentCategory;
        break;
      // An alias passes neither text, category nor check state, only where it stands and which
      // command it repeats.
      case Row::Alias:
        window.AddMenuAlias(row.parent, row.id, row.beginGroup);
        break;
      // One row stands for the whole list of recent files; it is added by a call of its own and
      // never gets a check state.
      case Row::RecentFiles:
        window.AddRecentFilesEntry(parentCategory, row.parent, text, row.id, row.beginGroup);
        break;
      case Row::Entry: {
        const auto check = checks.find(row.id);
        // Without a rule, check is the end iterator and must not be dereferenced. Both uses in the
        // call below are guarded by this flag, the first by the short circuit of &&, the second by
        // the conditional.
        const bool checkable = check != checks.end();
        // For Messages only the category is exchanged. The parent stays 130000, so the entry still
        // appears in the View menu.
        window.AddMenuEntry(row.id == kCmdMessages ? kMessagesCategory : parentCategory, row.parent, text, row.id,
                            row.beginGroup, checkable, checkable && check->second.checked(),
                            checkable ? check->second.radioGroup : L"");
        break;
      }
    }
  }
}

// One toolbar with the ids of its buttons. Texts and check states are not repeated here; they
// belong to the commands.
struct ToolbarRow {
  const wchar_t* name;
  int32_t id;
  // False for the Animation and Test toolbars, which are added like the others but not shown at
  // first.
  bool shownByDefault;
  // An initializer_list only refers to its elements. They last here because the rows of kToolbars
  // are initialized in place with braces at namespace scope; a list assigned to a row later would
  // refer to an array that is already gone.
  std::initializer_list<int32_t> buttons;
};

// The toolbars and their buttons are added in the order written here, which need not be that of
// the menus.
const ToolbarRow kToolbars[] = {
    {L"File", kToolbarFile, true, {kCmdNew, kCmdOpen, kCmdSave}},
    {L"Edit", kToolbarEdit, true, {kCmdUndo, kCmdRedo, kCmdQuickMode, kCmdSimpleNetworkDisplay}},
    {L"Simulation", kToolbarSimulation, true, {kCmdSimulationContinuous, kCmdSimulationSingleStep, kCmdSimulationStop}},
    {L"Animation",
     kToolbarAnimation,
     false,
     {kCmdAnimationSingleStepReverse, kCmdAnimationContinuousReverse, kCmdAnimationContinuous, kCmdAnimationSingleStep,
      kCmdAnimationStop}},
    {L"Test", kToolbarTest, false, {kCmdTestContinuous, kCmdTestSingleStep, kCmdTestStop}},
};

}  // namespace

// Needs the main window's user interface to exist and does nothing without it. The order inside
// matters: first the menus, then the toolbars that refer to commands by id, then the states of
// those commands.
void BuildMainMenu() {
  CHauptfensterUI* window = CMainWindow::MainWindowUI();
  // Leaves before BeginUpdate, so no update is left open on this path.
  if (!window) return;
  // Paired with EndUpdate at the end. A new return placed between the two would have to close the
  // update first.
  window->BeginUpdate();
  // Made once and used for both tables. The rules for the diagnostics ids are in it even when that
  // menu is not built.
  const std::map<int32_t, CheckRule> checks = checkRules();
  build(*window, kMainMenu, checks);
  // The setting is read only at this point, so switching it later does not add or remove the menu
  // by itself.
  if (GuiSettings::CDiagnostics::IsDiagnosticsMenuActive()) build(*window, kDiagnosticsMenu, checks);
  for (const ToolbarRow& toolbar : kToolbars) {
    window->AddToolbar(toolbar.name, toolbar.id, toolbar.shownByDefault);
    for (int32_t button : toolbar.buttons) window->AddToolbarEntry(toolbar.id, button, false);
  }
  // From here on commands are addressed by id to set their first states, so these calls have to
  // stay below the code that adds the entries.
  update_file_commands(true);
  set_tool_enabled_visible(kCmdRotateNetwork, true, true);
  set_tool_enabled_visible(kCmdTranslateNetwork, true, true);
  update_traffic_commands(true);
  set_tool_enabled_visible(kCmdOptimizeSignalControllers, true, true);
  update_evaluation_commands(true);
  // Here the id is that of a whole top-level menu, Scripts, and not of a single entry.
  set_tool_enabled_visible(kMenuScripts, true, true);
  window->EndUpdate();
}

}  // namespace zolvan::gui
