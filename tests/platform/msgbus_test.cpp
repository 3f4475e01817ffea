/*
 * Checks the way of a message from its poster to the writers, together with translation, questions
 * and text encoding. A message carries a format and makes its text when first read; the bus hands
 * it to the writers whose priority range and context settings let it through. Questions take a
 * similar way, but an installed answerer or a writer sends back the number of a button. Most bus
 * tests build a bus of their own, while questions and the free Log functions use state shared by
 * the whole process, which those tests must put back as they found it.
 */
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/protocol_writer.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/msgbus/text_encoding.h"
#include "platform/msgbus/translator.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ZMessaging::Message;
using ZMessaging::MessageBus;
using ZMessaging::MessageContext;
using ZMessaging::MessagePriority;
using ZMessaging::ProtocolWriter;
using ZMessaging::Question;
using ZMessaging::RecordingWriter;
using ZMessaging::ScopedRecordingWriter;

// Priority values rise from Exception to Debug, so a range that starts at 0 has no lower limit in
// effect and takes in the gravest messages.
constexpr MessagePriority kLowest{0};

// The order matters: messages are posted in this order, and the expected lists below are compared
// element by element.
const MessagePriority kAllPriorities[] = {MessagePriority::Exception, MessagePriority::Critical,
                                          MessagePriority::Error,     MessagePriority::Warning,
                                          MessagePriority::Note,      MessagePriority::System,
                                          MessagePriority::Debug};

// Counts how often its text is made, to see that the bus makes it lazily.
class CountingMessage : public Message {
 public:
  CountingMessage(const std::wstring& text, int& evaluations) : Message(false, text), evaluations_(evaluations) {}

 protected:
  void Evaluate(const std::wstring& format) const override {
    // The method is const, but the counter is reached through a reference and can still be raised.
    ++evaluations_;
    SetMessage(format);
  }

 private:
  // Belongs to the test and must outlive the message.
  int& evaluations_;
};

// Receives messages without reading their text.
class SilentWriter : public ProtocolWriter {
 public:
  SilentWriter(uint16_t id, MessagePriority lowest, MessagePriority highest) : ProtocolWriter(id, lowest, highest, false) {}
  // Leaves the message unread on purpose, so that delivery and the making of the text can be
  // counted apart.
  void WriteMessage(const MessageContext*, MessagePriority, ZMessaging::MessageTime, const Message&) override {
    ++received;
  }
  int received = 0;
};

TEST(MessageBus, DeliversToWritersWhoseRangeHoldsThePriority) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // The ranges the program's writers use: log file, messages window, splash
  // screen (system only), abort flag (up to critical), message boxes.
  struct Row {
    const char* why;
    MessagePriority lowest, highest;
    std::vector<MessagePriority> expected;
  };
  // In the last row the bounds are the wrong way round: no value is both at least Debug and at
  // most Exception, so nothing arrives.
  const Row rows[] = {
      {"everything", kLowest, MessagePriority::Debug, {std::begin(kAllPriorities), std::end(kAllPriorities)}},
      {"all but debug",
       kLowest,
       MessagePriority::System,
       {MessagePriority::Exception, MessagePriority::Critical, MessagePriority::Error, MessagePriority::Warning,
        MessagePriority::Note, MessagePriority::System}},
      {"system only", MessagePriority::System, MessagePriority::System, {MessagePriority::System}},
      {"run-ending only", kLowest, MessagePriority::Critical, {MessagePriority::Exception, MessagePriority::Critical}},
      {"bounds are inclusive", MessagePriority::Error, MessagePriority::Warning,
       {MessagePriority::Error, MessagePriority::Warning}},
      {"empty range", MessagePriority::Debug, MessagePriority::Exception, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A new bus for each row keeps the writers of earlier rows out of the count.
    MessageBus bus;
    ScopedRecordingWriter writer(bus, 1, row.lowest, row.highest);
    for (MessagePriority p : kAllPriorities) bus.Log(p, Message(false, L"m"));
    std::vector<MessagePriority> got;
    for (const auto& m : writer->Messages()) got.push_back(m.priority);
    EXPECT_EQ(got, row.expected);
  }
}

TEST(MessageBus, MakesTheTextOnlyWhenAWriterAsksAndOnlyOnce) {
  MessageBus bus;
  int evaluations = 0;
  // The same object is posted three times below, so the counter covers its whole life and not a
  // single delivery.
  const CountingMessage message(L"text", evaluations);

  auto silent = std::make_unique<SilentWriter>(1, kLowest, MessagePriority::Debug);
  // The pointer is taken before ownership goes to the bus, which keeps the writer alive while it
  // is attached.
  SilentWriter* silentWriter = silent.get();
  bus.AddWriter(std::move(silent));
  bus.Log(MessagePriority::Warning, message);
  EXPECT_EQ(silentWriter->received, 1);
  EXPECT_EQ(evaluations, 0) << "no writer read the text";

  ScopedRecordingWriter debugOnly(bus, 2, MessagePriority::Debug, MessagePriority::Debug);
  bus.Log(MessagePriority::Warning, message);
  EXPECT_EQ(evaluations, 0) << "the recording writer does not receive warnings";

  ScopedRecordingWriter first(bus, 3, kLowest, MessagePriority::Debug);
  ScopedRecordingWriter second(bus, 4, kLowest, MessagePriority::Debug);
  bus.Log(MessagePriority::Warning, message);
  // The first reader makes the text and the message keeps it; the second reader gets the kept
  // text.
  EXPECT_EQ(evaluations, 1) << "two writers read the text, it is made once";
  EXPECT_EQ(first->Texts(MessagePriority::Warning), std::vector<std::wstring>{L"text"});
  EXPECT_EQ(second->Texts(MessagePriority::Warning), std::vector<std::wstring>{L"text"});
}

TEST(MessageBus, WriterAddedAndRemoved) {
  MessageBus bus;
  auto owned = std::make_unique<RecordingWriter>();
  RecordingWriter* writer = owned.get();
  bus.AddWriter(std::move(owned));
  bus.Log(MessagePriority::Note, Message(false, L"attached"));

  // Ownership comes back with the return value, so back keeps the writer alive for the reads that
  // follow.
  std::unique_ptr<ProtocolWriter> back = bus.RemoveWriter(writer);
  ASSERT_EQ(back.get(), writer);
  bus.Log(MessagePriority::Note, Message(false, L"detached"));
  EXPECT_EQ(writer->Texts(MessagePriority::Note), std::vector<std::wstring>{L"attached"});
  EXPECT_EQ(bus.RemoveWriter(writer), nullptr) << "a writer not attached is not found";
}

TEST(MessageBus, DisabledWriterMissesOnlyTheMessagesOfThatContext) {
  constexpr uint16_t kBoxWriterId = 0x300;
  constexpr uint16_t kLogWriterId = 0x100;
  MessageBus bus;
  ScopedRecordingWriter boxes(bus, kBoxWriterId, kLowest, MessagePriority::Debug);
  ScopedRecordingWriter log(bus, kLogWriterId, kLowest, MessagePriority::Debug);
  // Two contexts with equal settings are still different: the writer is disabled for this object,
  // not for its kind.
  MessageContext run;
  MessageContext other;
  bus.DisableWriter(kBoxWriterId, run);
  EXPECT_TRUE(bus.IsWriterDisabled(kBoxWriterId, run));
  EXPECT_FALSE(bus.IsWriterDisabled(kBoxWriterId, other));

  bus.Log(run, MessagePriority::Warning, Message(false, L"in run"));
  bus.Log(other, MessagePriority::Warning, Message(false, L"in other"));
  bus.Log(MessagePriority::Warning, Message(false, L"no context"));
  EXPECT_EQ(boxes->Texts(MessagePriority::Warning), (std::vector<std::wstring>{L"in other", L"no context"}));
  EXPECT_EQ(log->Texts(MessagePriority::Warning), (std::vector<std::wstring>{L"in run", L"in other", L"no context"}));

  const auto logged = log->Messages();
  // The log writer got all three messages in the order they were posted: index 0 is from run,
  // index 2 was posted without a context.
  EXPECT_EQ(logged[0].context, &run);
  EXPECT_EQ(logged[2].context, nullptr);

  bus.EnableWriter(kBoxWriterId, run);
  bus.Log(run, MessagePriority::Warning, Message(false, L"enabled again"));
  EXPECT_EQ(boxes->Texts(MessagePriority::Warning).back(), L"enabled again");
}

// Shows every message until the user asks to see no more of an optional
// context, as a message box with a "do not show again" box would.
class DismissingWriter : public ProtocolWriter {
 public:
  explicit DismissingWriter(uint16_t id) : ProtocolWriter(id, kLowest, MessagePriority::Debug, true) {}
  void WriteMessage(const MessageContext* context, MessagePriority, ZMessaging::MessageTime,
                    const Message& message) override {
    shown.push_back(message.Get());
    // A context that is not optional must not be silenced, hence the question first. The current
    // message has already been shown by then, so the stop takes effect from the next one on.
    if (IsOptional(context)) NoMoreMessages(context);
  }
  std::vector<std::wstring> shown;
};

TEST(MessageBus, WriterCanStopTheMessagesOfAnOptionalContext) {
  MessageBus bus;
  auto owned = std::make_unique<DismissingWriter>(7);
  DismissingWriter* writer = owned.get();
  bus.AddWriter(std::move(owned));
  // Of the two optional messages only "optional a" is shown, because handling it stops the
  // context; the required context goes on with a and b.
  MessageContext optional(true);
  MessageContext required(false);
  for (const wchar_t* text : {L"a", L"b"}) {
    bus.Log(optional, MessagePriority::Warning, Message(false, std::wstring(L"optional ") + text));
    bus.Log(required, MessagePriority::Warning, Message(false, std::wstring(L"required ") + text));
  }
  EXPECT_EQ(writer->shown, (std::vector<std::wstring>{L"optional a", L"required a", L"required b"}));
  // The writer's own request has the same effect as DisableWriter with its id, 7 here.
  EXPECT_TRUE(bus.IsWriterDisabled(7, optional));
}

// Posts a message of its own while handling one, as a writer reporting its
// own trouble would.
class EchoWriter : public ProtocolWriter {
 public:
  // The range holds Warning alone. The Note posted below therefore does not come back to this
  // writer, which would otherwise echo its own echoes without end.
  EchoWriter(MessageBus& bus) : ProtocolWriter(9, MessagePriority::Warning, MessagePriority::Warning, false), bus_(bus) {}
  void WriteMessage(const MessageContext*, MessagePriority, ZMessaging::MessageTime, const Message& message) override {
    // Calls the bus again from within its own delivery, before the outer Log has returned.
    bus_.Log(MessagePriority::Note, Message(false, L"echo " + message.Get()));
  }

 private:
  MessageBus& bus_;
};

// A bus that held a plain lock while it calls its writers would hang here instead of failing a
// check.
TEST(MessageBus, WriterMayPostWhileItIsCalled) {
  MessageBus bus;
  bus.AddWriter(std::make_unique<EchoWriter>(bus));
  ScopedRecordingWriter log(bus, 1, kLowest, MessagePriority::Debug);
  bus.Log(MessagePriority::Warning, Message(false, L"x"));
  EXPECT_EQ(log->Texts(MessagePriority::Note), std::vector<std::wstring>{L"echo x"});
}

TEST(MessageBus, ExceptionFromAWriterReachesThePosterAndLeavesTheBusUsable) {
  class ThrowingWriter : public ProtocolWriter {
   public:
    // Takes errors only, so the warning posted after the exception passes this writer by and shows
    // whether the bus still delivers.
    ThrowingWriter() : ProtocolWriter(5, MessagePriority::Error, MessagePriority::Error, false) {}
    void WriteMessage(const MessageContext*, MessagePriority, ZMessaging::MessageTime, const Message&) override {
      throw std::runtime_error("disk full");
    }
  };
  MessageBus bus;
  bus.AddWriter(std::make_unique<ThrowingWriter>());
  ScopedRecordingWriter log(bus, 1, kLowest, MessagePriority::Debug);
  EXPECT_THROW(bus.Log(MessagePriority::Error, Message(false, L"e")), std::runtime_error);
  // Would fail or hang if the exception had left the bus locked or in the middle of a delivery.
  bus.Log(MessagePriority::Warning, Message(false, L"w"));
  EXPECT_EQ(log->Texts(MessagePriority::Warning), std::vector<std::wstring>{L"w"});
}

TEST(MessageBus, ParallelPostersLoseNoMessage) {
  constexpr int kThreads = 8;
  constexpr int kMessagesPerThread = 500;
  MessageBus bus;
  ScopedRecordingWriter log(bus, 1, kLowest, MessagePriority::Debug);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because t changes with the loop; the bus is captured
    // by reference and outlives the threads, which are joined below.
    threads.emplace_back([&bus, t] {
      for (int i = 0; i < kMessagesPerThread; ++i)
        bus.Log(MessagePriority::Debug, Message(false, L"thread " + std::to_wstring(t)));
    });
  }
  for (auto& thread : threads) thread.join();
  // 8 threads with 500 messages each make 4000. Only the number is checked, since the order
  // between threads is open.
  EXPECT_EQ(log->Count(), static_cast<size_t>(kThreads * kMessagesPerThread));
}

TEST(MessageBus, KeyedMessageCarriesItsKeyToTheWriter) {
  MessageBus bus;
  ScopedRecordingWriter log(bus, 1, kLowest, MessagePriority::Debug);
  const CNetObjectKey lane(10720, {12, 3});
  bus.Log(MessagePriority::Warning, Message(lane, true, L"lane"));
  bus.Log(MessagePriority::Warning, Message(true, L"no key"));
  const auto logged = log->Messages();
  EXPECT_EQ(logged[0].key, lane);
  // A message built without a key still has one to read, but it is not valid, so a writer must ask
  // IsValid before using it.
  EXPECT_FALSE(logged[1].key.IsValid());
}

TEST(Message, BaseTextIsTheFormatWithPercentSignsUntouched) {
  const Message message(false, L"100% done, %s");
  // Building the message does not make its text; the first Get does, and the message remembers
  // that it has been made.
  EXPECT_FALSE(message.IsEvaluated());
  EXPECT_EQ(message.Get(), L"100% done, %s");
  EXPECT_TRUE(message.IsEvaluated());
  EXPECT_EQ(static_cast<std::wstring>(message), L"100% done, %s");
}

TEST(Message, FailingEvaluationGivesAReadableTextInsteadOfThrowing) {
  class BrokenMessage : public Message {
   public:
    BrokenMessage() : Message(false, L"Vehicle %lu") {}

   protected:
    // Stands for a message whose values do not fit its format. Get catches the exception and
    // returns the raw format followed by the reason, so a faulty message still reaches the reader.
    void Evaluate(const std::wstring&) const override { throw std::runtime_error("too few values"); }
  };
  const BrokenMessage message;
  // Declared outside the macro, whose statement runs in a block of its own, so that the text can
  // be compared afterwards.
  std::wstring text;
  ASSERT_NO_THROW(text = message.Get());
  EXPECT_EQ(text, L"Vehicle %lu [message format error: too few values]");
}

class TranslatorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Language and added entries are static and would otherwise carry over into later tests.
    Translator::SetLanguage("ENG");
    Translator::ClearTranslations();
  }
};

TEST_F(TranslatorTest, UnknownTextsComeBackUnchanged) {
  EXPECT_EQ(Translator::GetTranslated(std::wstring(L"Fahrzeug %lu")), L"Fahrzeug %lu");
  // The literal is split because e is a hex digit: written together, \xDFe would be read as one
  // escape too large for a char.
  const std::string notUtf8 = "Stra\xDF" "e";  // a Latin-1 byte, not UTF-8
  // Bytes that cannot be read as UTF-8 must come back as they are, not replaced or dropped.
  EXPECT_EQ(Translator::GetTranslated(notUtf8), notUtf8);
}

TEST_F(TranslatorTest, TranslateFlagRoutesTheFormatThroughTheDictionary) {
  Translator::AddTranslation(L"Fahrzeug", L"Vehicle");
  EXPECT_EQ(Message(true, L"Fahrzeug").Get(), L"Vehicle");
  EXPECT_EQ(Message(L"Fahrzeug").Get(), L"Vehicle") << "the format-only form is a user text";
  EXPECT_EQ(Message(false, L"Fahrzeug").Get(), L"Fahrzeug");
  EXPECT_EQ(Translator::GetTranslated(std::string("Fahrzeug")), "Vehicle");
}

// Every line of the English table is a pair, no source appears twice, and
// each English text takes the same values in the same order as its source:
// a directive more, fewer or swapped would print the wrong value.
TEST_F(TranslatorTest, BuiltInEnglishTableIsWellFormed) {
  const Translator::ParsedTable table = Translator::ParseTable(Translator::BuiltInEnglishTable());
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(table.malformed.empty()) << "first malformed line: " << table.malformed.front();
  ASSERT_GT(table.entries.size(), 300u);
  // Matches flags, width, precision, length and conversion, and also takes %% as a directive. A
  // blank counts as a flag, so "50% done" yields "% d"; a translation must then keep that piece as
  // well.
  const std::wregex directive(LR"(%[-+ #0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcspSn%])");
  auto directives = [&](const std::wstring& text) {
    std::vector<std::wstring> found;
    for (auto it = std::wsregex_iterator(text.begin(), text.end(), directive); it != std::wsregex_iterator(); ++it)
      found.push_back(it->str());
    // The directives are returned in the order they stand, so comparing two lists finds swapped
    // values as well as missing ones.
    return found;
  };
  std::map<std::wstring, int> firstLine;
  for (const Translator::TableEntry& entry : table.entries) {
    const std::string where = "line " + std::to_string(entry.line);
    // On a repeated source emplace adds nothing and returns false, and the map still holds the
    // line where the source first stood, which the message names.
    EXPECT_TRUE(firstLine.emplace(entry.source, entry.line).second)
        << where << " repeats the source of line " << firstLine[entry.source];
    EXPECT_EQ(directives(entry.source), directives(entry.translated)) << where;
    EXPECT_NE(entry.source, entry.translated) << where << " translates a text into itself";
  }
}

TEST_F(TranslatorTest, TableLinesAreParsedWithTheirEscapes) {
  const Translator::ParsedTable table = Translator::ParseTable(
      "# comment\n\nA\\nB\tC\\tD\\\\\r\nno tab here\n\tempty source\nempty translation\t\nx\ty\tz\n");
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].source, L"A\nB");
  EXPECT_EQ(table.entries[0].translated, L"C\tD\\");
  EXPECT_EQ(table.entries[0].line, 3);
  // In order: no tab, an empty source, an empty translation, and a second tab. Each is reported by
  // its line, and parsing goes on.
  EXPECT_EQ(table.malformed, (std::vector<int>{4, 5, 6, 7}));
}

// English is the language before anyone chooses one; German shows the
// program's own German texts; an unknown code changes nothing.
TEST_F(TranslatorTest, EnglishByDefaultGermanOnRequest) {
  struct Sample {
    std::wstring german;
    std::wstring english;
  };
  // The samples cover quotes, umlauts and directives; the texts are compared as formats, with %s
  // and %lu still in place.
  const Sample samples[] = {
      {L"Netz-Datei \"%s\" nicht gefunden", L"Network file \"%s\" not found"},
      {L"grün", L"green"},
      {L"Der Zufluss %s konnte nicht vollständig abgearbeitet werden (Rest: %lu Fahrzeuge).",
       L"Vehicle input %s could not be processed completely (remaining: %lu vehicles)."},
      {L"LSA-Umschaltungen-Protokoll", L"Signal changes protocol"},
  };
  EXPECT_EQ(Translator::GetLanguage(), "ENG");
  for (const Sample& s : samples) EXPECT_EQ(Translator::GetTranslated(s.german), s.english);
  // The narrow form looks up the same table, so its UTF-8 bytes must be widened before the search.
  EXPECT_EQ(Translator::GetTranslated(std::string("grün")), "green");
  EXPECT_EQ(Message(true, L"Grünzeiten").Get(), L"Green times") << "a translatable message";

  ASSERT_TRUE(Translator::SetLanguage("DEU"));
  EXPECT_EQ(Translator::GetLanguage(), "DEU");
  for (const Sample& s : samples) EXPECT_EQ(Translator::GetTranslated(s.german), s.german);

  // An unknown code is refused by the return value, and German stays in force.
  EXPECT_FALSE(Translator::SetLanguage("XYZ"));
  EXPECT_EQ(Translator::GetLanguage(), "DEU");
  ASSERT_TRUE(Translator::SetLanguage("ENG"));
  EXPECT_EQ(Translator::GetTranslated(samples[1].german), samples[1].english);
}

TEST_F(TranslatorTest, AddedEntriesGoOnTopAndClearingKeepsTheTable) {
  Translator::AddTranslation(L"grün", L"GREEN");
  EXPECT_EQ(Translator::GetTranslated(std::wstring(L"grün")), L"GREEN");
  // Removes the added entry only; the built-in translation that it covered shows again.
  Translator::ClearTranslations();
  EXPECT_EQ(Translator::GetTranslated(std::wstring(L"grün")), L"green");
}

class QuestionTest : public ::testing::Test {
 protected:
  // PostAsk2 and PostAsk3 ask through the shared bus, and the answerer installed below refers to
  // locals of its test, so it must be removed when the test ends.
  void TearDown() override { MessageBus::Instance().SetAnswerer({}); }
};

TEST_F(QuestionTest, UnansweredQuestionTakesTheFirstButton) {
  const Message question(false, L"Simulation wirklich beenden?");
  // Button numbers start at 0. PostAsk2 turns button 0 into true, while PostAsk3 returns the
  // number itself.
  EXPECT_TRUE(ZMessaging::PostAsk2(ZMessaging::Buttons::YesNo, question));
  EXPECT_TRUE(ZMessaging::PostAsk2(L"Title", ZMessaging::DialogBoxIcon::Question, L"&Export", L"&Abort", question));
  EXPECT_EQ(ZMessaging::PostAsk3(L"ANM Import", ZMessaging::DialogBoxIcon::Question, L"&Replace", L"&Adapt",
                                 L"&Cancel", question),
            0);
}

TEST_F(QuestionTest, InstalledAnswererDecidesAndSeesTheQuestion) {
  std::vector<std::wstring> asked;
  std::vector<std::wstring> buttons;
  MessageBus::Instance().SetAnswerer([&](const Question& q) {
    asked.push_back(q.message->Get());
    // Overwritten by each question, which is why the labels are checked right after each call,
    // while asked collects the texts to the end.
    buttons = q.buttons;
    // Always the second button: false from PostAsk2, 1 from PostAsk3.
    return 1;
  });
  EXPECT_FALSE(ZMessaging::PostAsk2(ZMessaging::Buttons::OkCancel, ZMessaging::DialogBoxIcon::Warning,
                                    Message(false, L"Overwrite?")));
  // The ready-made OkCancel set reaches the answerer as plain labels, just as labels given by the
  // caller do.
  EXPECT_EQ(buttons, (std::vector<std::wstring>{L"OK", L"Cancel"}));
  EXPECT_FALSE(ZMessaging::PostAsk2(L"T", ZMessaging::DialogBoxIcon::Question, L"C&ontinue", L"&Cancel",
                                    Message(false, L"Go on?")));
  EXPECT_EQ(buttons, (std::vector<std::wstring>{L"C&ontinue", L"&Cancel"}));
  EXPECT_EQ(ZMessaging::PostAsk3(L"T", ZMessaging::DialogBoxIcon::Question, L"Yes", L"No", L"Cancel",
                                 Message(false, L"Save?")),
            1);
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"Overwrite?", L"Go on?", L"Save?"}));
}

// Answers questions with a fixed button and remembers what it was told.
class AnsweringWriter : public ProtocolWriter {
 public:
  AnsweringWriter(bool answers, int answer)
      : ProtocolWriter(0x300, kLowest, MessagePriority::Note, true), answers_(answers), answer_(answer) {}
  void WriteMessage(const MessageContext*, MessagePriority, ZMessaging::MessageTime, const Message&) override {}
  // Returning false passes the question on to the next writer; answer is then left untouched.
  bool AskQuestion(const Question&, int& answer) override {
    ++asked;
    if (answers_) answer = answer_;
    return answers_;
  }
  void WriteAnsweredQuestion(const Question&, int answer) override { told.push_back(answer); }
  int asked = 0;
  std::vector<int> told;

 private:
  bool answers_;
  int answer_;
};

TEST_F(QuestionTest, WritersAnswerInOrderUnlessAnAnswererIsInstalled) {
  MessageBus& bus = MessageBus::Instance();
  // The declining writer is added first, so the question must pass it before it reaches the one
  // that answers.
  auto declining = std::make_unique<AnsweringWriter>(false, 0);
  auto answering = std::make_unique<AnsweringWriter>(true, 2);
  AnsweringWriter* first = declining.get();
  AnsweringWriter* second = answering.get();
  bus.AddWriter(std::move(declining));
  bus.AddWriter(std::move(answering));
  const Message question(false, L"?");

  // The first writer is asked and declines, the second answers 2; both are told the result, the
  // decliner included.
  EXPECT_EQ(ZMessaging::PostAsk3(L"T", ZMessaging::DialogBoxIcon::Question, L"a", L"b", L"c", question), 2);
  EXPECT_EQ(first->asked, 1);
  EXPECT_EQ(second->asked, 1);

  bus.SetAnswerer([](const Question&) { return 1; });
  EXPECT_EQ(ZMessaging::PostAsk3(L"T", ZMessaging::DialogBoxIcon::Question, L"a", L"b", L"c", question), 1);
  // The count stays at 1 from the question before: with an answerer installed, the writers are
  // told the answer but not asked.
  EXPECT_EQ(second->asked, 1) << "the answerer comes before the writers";
  EXPECT_EQ(first->told, (std::vector<int>{2, 1})) << "every writer hears every answer";

  // The bus is shared, so the writers must be taken off again. The returned owner is dropped at
  // once, which destroys the writer; first and second must not be used after this.
  bus.RemoveWriter(first);
  bus.RemoveWriter(second);
}

TEST(MessageBusFinishedTexts, PostAtTheirLevelAsGiven) {
  // Given no bus, the writer hears what the free Log functions post, and it is detached at the end
  // of the scope.
  ScopedRecordingWriter log;
  Translator::AddTranslation(L"50% done", L"translated");
  LogError(L"50% done");
  LogWarning(L"w %s");
  LogNote(L"n");
  LogSystem(L"s");
  LogDebug(L"d");
  // Cleared before the checks, because a failing ASSERT leaves the test at once and the entry
  // would stay for later tests.
  Translator::ClearTranslations();
  const auto logged = log->Messages();
  // Must end the test on failure, since the lines below index five entries.
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[0].priority, MessagePriority::Error);
  EXPECT_EQ(logged[0].text, L"translated") << "a text with an entry comes in the user's language";
  EXPECT_EQ(logged[1].priority, MessagePriority::Warning);
  EXPECT_EQ(logged[1].text, L"w %s") << "a finished text is not formatted";
  EXPECT_EQ(logged[2].priority, MessagePriority::Note);
  EXPECT_EQ(logged[3].priority, MessagePriority::System);
  EXPECT_EQ(logged[4].priority, MessagePriority::Debug);
}

TEST(MessageBusFinishedTexts, CriticalExceptionIsReportedWithItsSource) {
  ScopedRecordingWriter log;
  ZMessaging::post_CriticalException(std::runtime_error("bad key"), "Animation", 316);
  // Without a source name the report shows "?" in its place, so a null pointer is allowed here.
  ZMessaging::post_CriticalException(L"no source", nullptr, 0);
  EXPECT_EQ(log->Texts(MessagePriority::Exception),
            (std::vector<std::wstring>{L"bad key (Animation, line 316)", L"no source (?, line 0)"}));
}

TEST(TextEncoding, WidensUtf8AndKeepsStrayBytesReadable) {
  struct Row {
    const char* why;
    std::string narrow;
    std::wstring wide;
  };
  // Bytes that do not form valid UTF-8 are each widened to their own code. C3 9F gives U+00DF, but
  // a C3 at the end stays U+00C3. C0 AF would be a slash in two bytes instead of one, and ED A0 80
  // the surrogate U+D800; both are kept byte by byte.
  const Row rows[] = {
      {"ascii", "Link 12", L"Link 12"},
      {"two-byte sequence", "Fu\xC3\x9Fg\xC3\xA4nger", L"Fu\u00DFg\u00E4nger"},
      {"three-byte sequence", "\xE2\x82\xAC", L"\u20AC"},
      {"four-byte sequence", "\xF0\x9F\x9A\x97", L"\U0001F697"},
      {"Latin-1 byte is taken as its code", "Stra\xDF" "e", L"Stra\u00DF" L"e"},
      {"sequence cut off at the end", "a\xC3", L"a\u00C3"},
      {"overlong form is not decoded", "\xC0\xAF", L"\u00C0\u00AF"},
      {"encoded surrogate is not decoded", "\xED\xA0\x80", L"\u00ED\u00A0\u0080"},
      {"empty", "", L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ZMessaging::WidenNarrowText(row.narrow), row.wide);
  }
  // The way back, with characters of one to four bytes in a single text.
  EXPECT_EQ(ZMessaging::NarrowToUtf8(L"Fu\u00DFg\u00E4nger \u20AC \U0001F697"),
            "Fu\xC3\x9Fg\xC3\xA4nger \xE2\x82\xAC \xF0\x9F\x9A\x97");
}

}  // namespace
