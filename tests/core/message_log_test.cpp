/*
 * Checks the logging helpers, which differ in priority and in whether they attach an object key or
 * a message context. Each test posts through a helper and reads back what a recording writer on
 * the message bus received. Values are formatted into the text; without values the text is taken
 * literally but still looked up in the translator. A format that does not match its values must
 * yield a readable message and no exception.
 */
#include "core/message_log.h"

#include "platform/msgbus/recording_writer.h"
#include "platform/msgbus/translator.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using ZMessaging::MessageBus;
using ZMessaging::MessageContext;
using ZMessaging::MessagePriority;
using ZMessaging::RecordedMessage;
using ZMessaging::ScopedRecordingWriter;

class LogHelpers : public ::testing::Test {
 protected:
  // Translations are shared between tests, so an entry left behind could change the texts a later
  // test expects.
  void TearDown() override { Translator::ClearTranslations(); }

  // Runs `post` and returns the one message it posted.
  RecordedMessage PostOne(const std::function<void()>& post) {
    // The writer exists only during this call, so messages from earlier calls are not counted.
    ScopedRecordingWriter log;
    post();
    const auto messages = log->Messages();
    EXPECT_EQ(messages.size(), 1u);
    // A failed EXPECT does not stop the function, and front() on an empty vector would be
    // undefined, so an empty record is returned instead.
    return messages.empty() ? RecordedMessage{} : messages.front();
  }

  MessageContext context_;
  const CNetObjectKey key_{10390, {42}};
};

TEST_F(LogHelpers, EachHelperPostsAtItsLevelInItsShape) {
  MessageContext& c = context_;
  const CNetObjectKey& k = key_;
  const std::wstring s = L"s";
  // One helper call with the priority it must post at and whether the message must carry the key
  // and the context of the fixture.
  struct Row {
    const char* why;
    std::function<void()> post;
    MessagePriority priority;
    bool keyed;
    bool inContext;
  };
  // The rows vary the number and types of the values as well as the helper. The first one passes a
  // null pointer for %s, which must not count as a format error. The lambdas refer to c, k and s,
  // so they may only run inside this test.
  const Row rows[] = {
      {"LogException", [] { LogException(L"%lu %lu %s", 1ul, 2ul, static_cast<void*>(nullptr)); }, MessagePriority::Exception, false, false},
      {"LogCritical", [] { LogCritical(L"%u", 1u); }, MessagePriority::Critical, false, false},
      {"LogError", [] { LogError(L"%d %d", 1, 2); }, MessagePriority::Error, false, false},
      {"LogWarning", [] { LogWarning(L"%lu %s", 1ul, L"x"); }, MessagePriority::Warning, false, false},
      {"LogNote", [] { LogNote(L"%lu", 1ul); }, MessagePriority::Note, false, false},
      {"LogSystem", [] { LogSystem(L"%s %f", L"t", 1.0); }, MessagePriority::System, false, false},
      {"LogDebug", [] { LogDebug(L"%u %f", 1u, 2.0); }, MessagePriority::Debug, false, false},
      {"LogWarningInContext", [&] { LogWarningInContext(c, L"%f %lu", 1.0, 2ul); }, MessagePriority::Warning, false,
       true},
      {"LogErrorInContext", [&] { LogErrorInContext(c, L"%s %u %u", s, 1u, 2u); }, MessagePriority::Error, false,
       true},
      {"LogSystemInContext", [&] { LogSystemInContext(c, L"%u %u", 1u, 2u); }, MessagePriority::System, false, true},
      {"LogErrorForObject", [&] { LogErrorForObject(k, L"%s", s); }, MessagePriority::Error, true, false},
      {"LogWarningForObject", [&] { LogWarningForObject(k, L"%s", s); }, MessagePriority::Warning, true, false},
      {"LogWarningForObjectInContext", [&] { LogWarningForObjectInContext(c, k, L"%lu %ld %s %u", 1ul, 2l, s, 3u); },
       MessagePriority::Warning, true, true},
      {"LogErrorForObjectInContext", [&] { LogErrorForObjectInContext(c, k, L"%s", s); }, MessagePriority::Error, true,
       true},
      {"LogSystemForObjectInContext", [&] { LogSystemForObjectInContext(c, k, L"%u", 1u); }, MessagePriority::System,
       true, true},
      {"LogCriticalForObject", [&] { LogCriticalForObject(k, L"%u", 1u); }, MessagePriority::Critical, true, false},
      {"LogNoteInContext", [&] { LogNoteInContext(c, L"%u", 1u); }, MessagePriority::Note, false, true},
      {"LogDebugForObjectInContext", [&] { LogDebugForObjectInContext(c, k, L"%u", 1u); }, MessagePriority::Debug,
       true, true},
      {"LogWithPriority", [] { LogWithPriority<MessagePriority::System>(L"%s", std::wstring(L"x")); },
       MessagePriority::System, false, false},
      {"LogWithPriorityInContext", [&] { LogWithPriorityInContext<MessagePriority::Warning>(c, k, L"%s", s); },
       MessagePriority::Warning, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const RecordedMessage m = PostOne(row.post);
    EXPECT_EQ(m.priority, row.priority);
    // The flag is set although no translation is registered here: it tells that the text is
    // subject to translation, not that an entry was found.
    EXPECT_TRUE(m.translated);
    // Helpers without a key must post a default-constructed one.
    EXPECT_EQ(m.key, row.keyed ? key_ : CNetObjectKey());
    // Compared by address: the record refers to the caller's context object itself.
    EXPECT_EQ(m.context, row.inContext ? &context_ : nullptr);
    // A mismatch would put "[message format error:" into the text, and none of the rows contains
    // the word "error" itself.
    EXPECT_EQ(m.text.find(L"error"), std::wstring::npos) << "format and values fit: " << m.text;
  }
}

TEST_F(LogHelpers, ValuesAreFormattedIntoTheText) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EXPECT_EQ(PostOne([] { LogWarning(L"Fahrzeug %lu auf Strecke %u, Spur %u", 17ul, 4u, 2u); }).text,
            L"Fahrzeug 17 auf Strecke 4, Spur 2");
  // A narrow string also fits %s in the wide format. The value 2.25 lies exactly halfway between
  // 2.2 and 2.3, and the even digit is expected.
  EXPECT_EQ(PostOne([] { LogError(L"%s: %.1f s", "detector", 2.25); }).text, L"detector: 2.2 s");
}

TEST_F(LogHelpers, WithoutValuesTheFormatIsPostedUnformattedButTranslated) {
  Translator::AddTranslation(L"Abbruch bei 100%", L"Aborted at 100%");
  // The lone percent sign at the end would be an incomplete directive if this text were formatted.
  const RecordedMessage critical = PostOne([] { LogCritical(L"Abbruch bei 100%"); });
  EXPECT_EQ(critical.priority, MessagePriority::Critical);
  EXPECT_EQ(critical.text, L"Aborted at 100%");
  EXPECT_TRUE(critical.translated);

  // No value is given for %s, so it must appear in the text as it stands.
  const RecordedMessage inContext = PostOne([this] { LogWarningInContext(context_, L"50% %s"); });
  EXPECT_EQ(inContext.text, L"50% %s");
  EXPECT_EQ(inContext.context, &context_);

  const RecordedMessage keyed = PostOne([this] { LogWarningForObject(key_, L"keyed"); });
  EXPECT_EQ(keyed.key, key_);
}

// A text alone is taken whole: its percent signs are no directives. The
// program passes its own texts this way as often as finished ones, so the
// whole text is looked up in the translator; one without an entry stays.
TEST_F(LogHelpers, TextAloneGoesToTheFinishedTextFunction) {
  const RecordedMessage plain = PostOne([] { LogError(L"50% done"); });
  EXPECT_EQ(plain.priority, MessagePriority::Error);
  EXPECT_EQ(plain.text, L"50% done");
  // The same text is posted again, so the entry added here is the only reason for the different
  // result.
  Translator::AddTranslation(L"50% done", L"halfway, 50%");
  const RecordedMessage m = PostOne([] { LogError(L"50% done"); });
  EXPECT_EQ(m.text, L"halfway, 50%");
  EXPECT_TRUE(m.translated);
}

TEST_F(LogHelpers, KeyedFormKeepsTheSameTextAsThePlainForm) {
  const std::wstring plain = PostOne([] { LogWarning(L"Link %u", 42u); }).text;
  const std::wstring keyed = PostOne([this] { LogWarningForObject(key_, L"Link %u", 42u); }).text;
  EXPECT_EQ(plain, keyed);
}

TEST_F(LogHelpers, MismatchedFormatIsPostedReadablyAndDoesNotThrow) {
  RecordedMessage m;
  // Two directives but only one value. The assignment sits inside the macro so that the record is
  // still available afterwards.
  ASSERT_NO_THROW(m = PostOne([] { LogCritical(L"Fahrzeug %lu, Strecke %lu", 17ul); }));
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // wording after the colon is left open.
  EXPECT_EQ(m.text.rfind(L"Fahrzeug %lu, Strecke %lu [message format error:", 0), 0u) << m.text;
}

TEST_F(LogHelpers, DisabledWriterMissesTheContextHelpersOnly) {
  constexpr uint16_t kBoxWriterId = 0x300;
  // Both writers accept warnings, so only the call to DisableWriter can make them differ. It
  // applies to this one writer id and to messages posted in context_.
  ScopedRecordingWriter boxes(kBoxWriterId, MessagePriority{0}, MessagePriority::Note);
  ScopedRecordingWriter log(0x100, MessagePriority{0}, MessagePriority::Debug);
  MessageBus::Instance().DisableWriter(kBoxWriterId, context_);
  LogWarningInContext(context_, L"run %u", 1u);
  // Posted without a context, so the disabling does not apply and both writers receive it.
  LogWarning(L"outside %u", 2u);
  EXPECT_EQ(boxes->Texts(MessagePriority::Warning), std::vector<std::wstring>{L"outside 2"});
  // The second writer has another id and gets both messages in the order they were posted.
  EXPECT_EQ(log->Texts(MessagePriority::Warning), (std::vector<std::wstring>{L"run 1", L"outside 2"}));
}

}  // namespace
