// The layout callbacks: what the layout side learns of the network model,
// before and after a network exists, and how reading a layout file and
// finding a list's layout use them.

#include "app/layout_callbacks.h"

#include "platform/attrbase/attribute_if.h"
#include "platform/attrbase/string_format.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_parameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zolvan::app {
namespace {

// The handler installed, and a network as the global one, while it lives.
class Installed {
 public:
  Installed(ILayoutCallbackHandler& handler, std::unique_ptr<CNetwork> network)
      : previousHandler_(ILayoutCallbackHandler::Get()), previousNetwork_(SetGlobalNetwork(std::move(network))) {
    ILayoutCallbackHandler::Set(&handler);
  }
  ~Installed() {
    ILayoutCallbackHandler::Set(previousHandler_);
    SetGlobalNetwork(std::move(previousNetwork_));
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  ILayoutCallbackHandler* previousHandler_;
  std::unique_ptr<CNetwork> previousNetwork_;
};

// Before any network exists the answers are empty and a number format stays
// as it was; with one, class names (with or without the leading C) give the
// type's number, numbers its attributes, and formats the network's units.
TEST(LayoutCallbacks, AnswerFromTheGlobalNetworkOnlyOnceThereIsOne) {
  CLayoutCallbackHandlerImpl callbacks;
  for (const bool withNetwork : {false, true}) {
    SCOPED_TRACE(withNetwork ? "a network" : "no network yet");
    std::unique_ptr<CNetwork> network;
    if (withNetwork) {
      network = std::make_unique<CNetwork>();
      network->GetNetPara().unitLengthShort = UnitType::Imperial;
      network->GetNetPara().unitSpeed = UnitType::Imperial;
    }
    const Installed installed(callbacks, std::move(network));
    const int link = callbacks.GetTypeNumberByName(L"CLink");
    EXPECT_EQ(link, withNetwork ? kNetObjectTypeLink : 0);
    EXPECT_EQ(callbacks.GetTypeNumberByName(L"Link"), link);
    EXPECT_EQ(callbacks.GetTypeNumberByName(L"CNoSuchThing"), 0);
    const CAttributeIFBase* attributes = callbacks.GetTypeAttributeInterface(kNetObjectTypeLink);
    EXPECT_EQ(attributes != nullptr, withNetwork);
    EXPECT_EQ(attributes ? attributes->GetTypeName() : "CLink", "CLink");
    CStringFormat format;
    format.SetDecimals(2);
    callbacks.UpdateStringFormat(format);
    EXPECT_EQ(format.GetDecimals(), 2);
    const auto expected = withNetwork ? CStringFormat::kImperial : CStringFormat::kMetric;
    EXPECT_EQ(format.GetUnitSystem(CStringFormat::kShortLength), expected);
    EXPECT_EQ(format.GetUnitSystem(CStringFormat::kSpeed), expected);
    EXPECT_EQ(format.GetUnitSystem(CStringFormat::kLongLength), CStringFormat::kMetric);
  }
}

// The layout side calls the program back: each network editor layout read
// from a file gets its sidebar's default attributes, and a list layout
// written for "Link" is the layout of the list of CLink.
TEST(LayoutCallbacks, ReadingALayoutAndFindingAListsLayoutCallTheProgram) {
  struct Counting : CLayoutCallbackHandlerImpl {
    void EnableDefaultAttributes(CNetworkEditorLayout& layout) const override {
      ++enabled;
      CLayoutCallbackHandlerImpl::EnableDefaultAttributes(layout);
    }
    mutable int enabled = 0;
  } callbacks;
  const Installed installed(callbacks, std::make_unique<CNetwork>());
  CLayout layout;
  ReadLayoutText("test.layx",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layout version=\"1\" currentView=\"Overview\">\n"
                 "  <views>\n    <view name=\"Overview\"/>\n    <view name=\"Junction\" scale=\"0.2\"/>\n  </views>\n"
                 "  <listLayouts>\n    <listLayout name=\"Short\" listType=\"Link\" columns=\"no;name\" current=\"true\"/>\n"
                 "  </listLayouts>\n</layout>\n",
                 layout);
  EXPECT_EQ(callbacks.enabled, 2) << "one call per network editor layout";
  const CListLayout* current = layout.CurrentListLayout("CLink");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->name, "Short");
  EXPECT_EQ(layout.FindListLayout("CLink", "Short"), current);
  EXPECT_EQ(layout.CurrentListLayout("CNode"), nullptr);
}

}  // namespace
}  // namespace zolvan::app
