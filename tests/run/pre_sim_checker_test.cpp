#include "run/pre_sim_checker.h"

#include "core/message_log.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/evaluation.h"
#include "platform/zutils/text_conversion.h"
#include "tests/run/run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zolvan::run {
namespace {

using ZMessaging::MessagePriority;

constexpr const wchar_t* kRouteCheckWarning =
    L"In order to check the vehicle routes, a network window must be open. The routes will not be checked.";

bool contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

TEST(PreSimChecker, CleanNetworkPassesWithTheRouteCheckWarningOnly) {
  auto net = testing::MakeTinyNetwork();
  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_TRUE(PreSimChecker_CheckNetwork(*net, context));
  ASSERT_EQ(recorder->Count(), 1u);
  EXPECT_EQ(recorder->Messages()[0].text, kRouteCheckWarning);
  EXPECT_EQ(recorder->Messages()[0].priority, MessagePriority::Warning);
  EXPECT_EQ(recorder->Messages()[0].context, &context);
}

TEST(PreSimChecker, FindingsArePostedInTheOrderOfTheChecks) {
  auto net = testing::MakeTinyNetwork();
  CEvaluation& evaluation = net->GetEvaluation();
  evaluation.vehRecActive = true;
  evaluation.linkResActive = true;
  for (CLink& link : net->GetLinkManager()) {
    link.vehRecActive = false;
    link.linkEvalActive = false;
  }
  // Connector 3 now loops back on link 1, ending 0.5 m before its start.
  CLink& connector = net->GetLinkManager().Get(3);
  connector.toLink.Set(&net->GetLinkManager().Get(1));
  connector.toPos = 89.5;

  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_TRUE(PreSimChecker_CheckNetwork(*net, context));
  const auto messages = recorder->Messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].text, L"The vehicle record is active, but no links collect data for the vehicle record.");
  EXPECT_EQ(messages[1].text, L"The link evaluation is active, but no links collect result data.");
  EXPECT_TRUE(contains(messages[2].text, L"Verbindungsstrecke 3 führt von Koordinate 90.00 m nach Koordinate 89.50 m"))
      << ZUtils::WideToUtf8(messages[2].text);
  EXPECT_TRUE(contains(messages[2].text, L"Strecke 1."));
  EXPECT_EQ(messages[2].key, connector.GetCombinedKey());
  EXPECT_EQ(messages[3].text, kRouteCheckWarning);
}

TEST(PreSimChecker, ConnectorLoopsAreThoseEndingLessThanOneMetreUpstream) {
  struct Row {
    const char* why;
    double toPos;
    bool sameLink;
    bool reported;
  };
  const Row rows[] = {
      {"0.5 m upstream of its start", 99.5, true, true},
      {"exactly 1 m upstream is not reported", 99.0, true, false},
      {"ending exactly at its start", 100.0, true, true},
      {"forward on the same link", 100.5, true, false},
      {"a short connector to another link", 100.0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    CLink& connector = net->GetLinkManager().Get(3);
    connector.fromPos = 100.0;
    connector.toPos = r.toPos;
    if (r.sameLink) connector.toLink.Set(&net->GetLinkManager().Get(1));
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    PreSimChecker_CheckConnectorLoops(*net, context);
    EXPECT_EQ(recorder->Count(), r.reported ? 1u : 0u);
  }
}

TEST(PreSimChecker, EveryCheckRunsAndOnlyBlockingFailuresRefuse) {
  struct Row {
    const char* why;
    bool firstBlocking;
    bool firstResult;
    bool expected;
  };
  const Row rows[] = {
      {"a failing blocking check refuses", true, false, false},
      {"a failing warning-only check does not", false, false, true},
      {"passing checks pass", true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<std::string> ran;
    PreSimCheckList checks = {
        {"first", r.firstBlocking, [&](CNetwork&, ZMessaging::MessageContext&) {
           ran.push_back("first");
           return r.firstResult;
         }},
        {"second", true, [&](CNetwork&, ZMessaging::MessageContext&) {
           ran.push_back("second");
           return true;
         }},
    };
    SetPreSimChecks(checks);
    auto net = testing::MakeTinyNetwork();
    ZMessaging::MessageContext context;
    EXPECT_EQ(PreSimChecker_CheckNetwork(*net, context), r.expected);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    SetPreSimChecks({});
  }
}

TEST(PreSimChecker, ABlockingCheckRefusesTheStartAfterAllChecksLogged) {
  testing::RunFixture fixture;
  ZMessaging::ScopedRecordingWriter recorder;
  PreSimCheckList checks = StandardPreSimChecks();
  // The thread check refuses, as it does for an external driver model on several cores.
  checks[8].run = [](CNetwork&, ZMessaging::MessageContext&) {
    LogCritical(L"External driver model DLL interface does not work with multiple cores.");
    return false;
  };
  SetPreSimChecks(checks);
  EXPECT_FALSE(StartSimulation(false));
  EXPECT_FALSE(IsSimulationRunning());
  const auto texts = recorder->Texts(MessagePriority::Critical);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      std::wstring(L"External driver model DLL interface does not work with multiple cores.")),
            texts.end());
  // The route check ran before it, in the run's message context.
  EXPECT_EQ(recorder->Texts(MessagePriority::Warning), std::vector<std::wstring>{kRouteCheckWarning});
}

}  // namespace
}  // namespace zolvan::run
