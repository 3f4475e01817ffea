/*
 * Checks the functions that build messages from a format and values, and the question helpers that
 * send such a message to the bus and return the answer. A message only stores its parts at first;
 * translation and formatting show up when Get is called. The question tests install an answerer
 * that stands in for the dialog and records what it was asked.
 */
#include "core/message_factory.h"

#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/translator.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace ZMessaging;

class MessageFactory : public ::testing::Test {
 protected:
  // Translations and answerer outlive a single test, so they are reset here. The answerers also
  // capture local variables by reference, which are gone once the test body has ended.
  void TearDown() override {
    Translator::ClearTranslations();
    MessageBus::Instance().SetAnswerer({});
  }
};

TEST_F(MessageFactory, MessageTypeFollowsTheArguments) {
  const std::wstring name = L"a.inpx";
  // The compiler checks these types: the number of values picks the message class, a literal is
  // passed as a pointer, and a std::wstring is held by value.
  static_assert(std::is_same_v<decltype(MakeMessage(L"x")), Message0>);
  static_assert(std::is_same_v<decltype(MakeMessage(L"%s", L"x")), Message1<const wchar_t*>>);
  static_assert(std::is_same_v<decltype(MakeMessage(L"%s %lu", name, 1ul)), Message2<std::wstring, unsigned long>>);
  static_assert(std::is_same_v<decltype(MakeUntranslatedMessage(L"%d %d %d", 1, 2, 3)), Message3<int, int, int>>);
  EXPECT_EQ(MakeMessage(L"%s %lu", name, 1ul).Get(), L"a.inpx 1");
}

TEST_F(MessageFactory, FactoryDoesNotFormat) {
  const auto message = MakeMessage(L"%s %s", L"only one");  // would fail if formatted here
  EXPECT_FALSE(message.IsEvaluated());
}

TEST_F(MessageFactory, UntranslatedMessageIgnoresTheDictionary) {
  Translator::AddTranslation(L"Lvl %lu / Ramp %lu", L"Ebene %lu / Rampe %lu");
  // The format is looked up with its directives still in place, and the values are filled into the
  // translation.
  EXPECT_EQ(MakeMessage(L"Lvl %lu / Ramp %lu", 1ul, 2ul).Get(), L"Ebene 1 / Rampe 2");
  EXPECT_EQ(MakeUntranslatedMessage(L"Lvl %lu / Ramp %lu", 1ul, 2ul).Get(), L"Lvl 1 / Ramp 2");
  EXPECT_TRUE(MakeMessage(L"x").IsTranslated());
  EXPECT_FALSE(MakeUntranslatedMessage(L"x").IsTranslated());
}

// The value type is only a pointer, yet the message must keep its own copy of the characters to
// pass.
TEST_F(MessageFactory, MessageWithAPointerArgumentOutlivesTheBuffer) {
  std::wstring buffer = L"Strecke 7";
  const auto message = MakeMessage(L"<%s>", buffer.c_str());
  buffer.assign(100, L'X');  // reallocates: the old buffer is gone
  EXPECT_EQ(message.Get(), L"<Strecke 7>");
}

TEST_F(MessageFactory, QuestionHelpersAskWithTheFormattedTextAndReturnTheAnswer) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Asked {
    std::wstring text;
    DialogBoxIcon::Values icon;
    size_t buttons;
  };
  std::vector<Asked> asked;
  // The helpers turn answer 0 into true and answer 1 into false. The answerer captures this
  // variable by reference, so the later assignment changes its reply.
  int answer = 1;
  MessageBus::Instance().SetAnswerer([&](const Question& q) {
    asked.push_back({q.message->Get(), q.icon, q.buttons.size()});
    return answer;
  });

  EXPECT_FALSE(PostAsk2(Buttons::YesNo, DialogBoxIcon::Question,
                        L"Die Datei\n\"%s\"\nkonnte nicht geöffnet werden.", std::wstring(L"a.err")));
  answer = 0;
  // This form leaves out the icon argument.
  EXPECT_TRUE(PostAsk2(Buttons::OkCancel, L"%s\nwurde noch nicht gespeichert.", L"net.inpx"));

  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, L"Die Datei\n\"a.err\"\nkonnte nicht geöffnet werden.");
  EXPECT_EQ(asked[0].icon, DialogBoxIcon::Question);
  EXPECT_EQ(asked[0].buttons, 2u);
  EXPECT_EQ(asked[1].text, L"net.inpx\nwurde noch nicht gespeichert.");
}

TEST_F(MessageFactory, QuestionTextIsTranslated) {
  Translator::AddTranslation(L"Simulation %s beenden?", L"Stop simulation %s?");
  std::wstring text;
  MessageBus::Instance().SetAnswerer([&](const Question& q) {
    text = q.message->Get();
    return 0;
  });
  PostAsk2(Buttons::YesNo, L"Simulation %s beenden?", L"1");
  EXPECT_EQ(text, L"Stop simulation 1?");
}

}  // namespace
