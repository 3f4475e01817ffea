// Every test of this program keeps its settings file in a temporary folder.
#include "tests/gui/gui_test_support.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kSettingsEnvironment =
    ::testing::AddGlobalTestEnvironment(new zolvan::gui::testing::SettingsInTemporaryFolder);
}  // namespace
