#pragma once
// The command ids of the main window that the program's own code names.
// Every menu, pop-up, entry and toolbar has one numeric id: a top-level menu
// is n x 10000 (11 File to 23 Help, 99 Diagnostics), its entries add 1 to
// 99, a pop-up inside it adds a multiple of 100, and a pop-up inside a
// pop-up multiplies its parent's id by 100. The full tree is built in
// main_menu.cpp; the ids below are the ones other code acts on.

#include <cstdint>

namespace zolvan::gui {

// Menus.
inline constexpr int32_t kMenuFile = 110000;
inline constexpr int32_t kMenuEdit = 120000;
inline constexpr int32_t kMenuView = 130000;
inline constexpr int32_t kMenuLists = 140000;
inline constexpr int32_t kMenuBaseData = 150000;
inline constexpr int32_t kMenuTraffic = 160000;
inline constexpr int32_t kMenuSignalControl = 170000;
inline constexpr int32_t kMenuSimulation = 180000;
inline constexpr int32_t kMenuEvaluation = 190000;
inline constexpr int32_t kMenuPresentation = 200000;
inline constexpr int32_t kMenuTest = 210000;
inline constexpr int32_t kMenuScripts = 220000;
inline constexpr int32_t kMenuHelp = 230000;
inline constexpr int32_t kMenuDiagnostics = 990000;

// File.
inline constexpr int32_t kCmdNew = 110001;
inline constexpr int32_t kCmdOpen = 110002;
inline constexpr int32_t kCmdSave = 110003;
inline constexpr int32_t kCmdSaveAs = 110004;
inline constexpr int32_t kCmdOpenWorkingDirectory = 110008;
inline constexpr int32_t kCmdExit = 110009;
inline constexpr int32_t kCmdOpenLayout = 110010;
inline constexpr int32_t kCmdOpenDefaultLayout = 110011;
inline constexpr int32_t kCmdSaveLayoutAs = 110012;
inline constexpr int32_t kCmdSaveLayoutAsDefault = 110013;
inline constexpr int32_t kPopupReadAdditionally = 110100;
inline constexpr int32_t kCmdReadAdditionallyNetwork = 110101;
inline constexpr int32_t kCmdReadAdditionallyListLayouts = 110103;
inline constexpr int32_t kCmdReadAdditionallyEditorLayouts = 110104;
inline constexpr int32_t kPopupImport = 110200;
inline constexpr int32_t kCmdImportAnm = 110201;
inline constexpr int32_t kCmdImportAnmAdaptive = 110202;
inline constexpr int32_t kCmdImportSynchro = 110203;
inline constexpr int32_t kCmdImportSynchroAdaptive = 110204;
inline constexpr int32_t kCmdImportCad = 110206;
inline constexpr int32_t kPopupExport = 110300;
inline constexpr int32_t kCmdExportNodesEdges = 110301;
inline constexpr int32_t kCmdExport3dsMax = 110302;
// The recent-files anchor; the recent files are kRecentFilesAnchor + 1 + k,
// and the dispatcher keeps the ids up to kLastRecentFileId for them.
inline constexpr int32_t kRecentFilesAnchor = 119901;
inline constexpr int32_t kFirstRecentFileId = 119902;
inline constexpr int32_t kLastRecentFileId = 119929;

// Edit.
inline constexpr int32_t kCmdUndo = 120001;
inline constexpr int32_t kCmdRedo = 120003;
inline constexpr int32_t kCmdRotateNetwork = 120010;
inline constexpr int32_t kCmdTranslateNetwork = 120011;
inline constexpr int32_t kCmdUserPreferences = 120012;

// View.
inline constexpr int32_t kCmdQuickMode = 130010;
inline constexpr int32_t kCmdSimpleNetworkDisplay = 130011;
inline constexpr int32_t kCmdStatusBarSimulationSecond = 130101;
inline constexpr int32_t kCmdStatusBarTime = 130102;

// Traffic, signal control, evaluation.
inline constexpr int32_t kCmdPedestrianODMatrix = 160001;
inline constexpr int32_t kPopupDynamicAssignment = 160100;
inline constexpr int32_t kCmdAssignmentParameters = 160101;
inline constexpr int32_t kCmdCreateStaticRouting = 160106;
inline constexpr int32_t kCmdMervoAssignment = 160107;
inline constexpr int32_t kCmdOptimizeSignalControllers = 170001;
inline constexpr int32_t kCmdEvaluationConfiguration = 190001;
inline constexpr int32_t kCmdEvaluationDatabase = 190002;
// The emission dialog: air density, temperature, layer file and engine maps.
inline constexpr int32_t kCmdEmissions = 190003;

// Simulation.
inline constexpr int32_t kCmdSimulationParameters = 180001;
inline constexpr int32_t kCmdSimulationContinuous = 180002;
inline constexpr int32_t kCmdSimulationSingleStep = 180003;
inline constexpr int32_t kCmdSimulationStop = 180004;

// Presentation.
inline constexpr int32_t kCmdRecordAvis = 200001;
inline constexpr int32_t kCmdAntiAliasing = 200002;
inline constexpr int32_t kCmdStereoRecording = 200003;  // no menu entry carries it
inline constexpr int32_t kCmdRecordAnimations = 200005;
inline constexpr int32_t kCmdAnimationContinuous = 200007;
inline constexpr int32_t kCmdAnimationContinuousReverse = 200008;
inline constexpr int32_t kCmdAnimationSingleStep = 200009;
inline constexpr int32_t kCmdAnimationSingleStepReverse = 200010;
inline constexpr int32_t kCmdAnimationStop = 200011;

// Test (signal-control test runs).
inline constexpr int32_t kCmdTestContinuous = 210001;
inline constexpr int32_t kCmdTestSingleStep = 210002;
inline constexpr int32_t kCmdTestStop = 210003;
inline constexpr int32_t kCmdMacroRecording = 210004;
inline constexpr int32_t kCmdRunMacro = 210005;
inline constexpr int32_t kCmdEditMacro = 210006;

// Help.
inline constexpr int32_t kCmdOnlineHelp = 230001;
inline constexpr int32_t kCmdAbout = 230003;
inline constexpr int32_t kCmdRegisterComServer = 230004;
inline constexpr int32_t kCmdFaqOnline = 230005;
inline constexpr int32_t kCmdServicePackDownload = 230006;
inline constexpr int32_t kCmdTechnicalSupport = 230007;
inline constexpr int32_t kPopupExamples = 230100;
inline constexpr int32_t kCmdOpenDemoDirectory = 230101;
inline constexpr int32_t kCmdOpenTrainingDirectory = 230102;

// Diagnostics.
inline constexpr int32_t kCmdFirstPedestrianModelGrid = 990201;  // + grid type 0 to 9
inline constexpr int32_t kCmdLastPedestrianModelGrid = 990210;
inline constexpr int32_t kCmdFirstPedestrianStyle = 990401;  // + style 0 to 2
inline constexpr int32_t kCmdLastPedestrianStyle = 990403;
inline constexpr int32_t kCmdRemoveRedundantConnectorPoints = 990920;

// A command that does nothing and is not reported.
inline constexpr int32_t kCmdIgnored = 32028;

// Toolbars.
inline constexpr int32_t kToolbarFile = 1000000;
inline constexpr int32_t kToolbarEdit = 1000100;
inline constexpr int32_t kToolbarSimulation = 1000200;
inline constexpr int32_t kToolbarAnimation = 1000300;
inline constexpr int32_t kToolbarTest = 1000400;

}  // namespace zolvan::gui
