/*
 * Writes the changes of signal states to a text file, to a database table, or to both. Open
 * prepares the wanted outputs, WriteRow sends a change to whichever of them is open, and Close
 * ends both; the two outputs do not depend on each other. The file pointer and the table handle
 * are the shared state that tells WriteRow what to do. Open also puts the network's signal heads,
 * sorted by controller and group, at the top of the file, so that a reader can look up the numbers
 * in the rows.
 */
#include "signalcontrol/signal_changes_protocol.h"

#include "evaluation/evaluation_database.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <array>
#include <cinttypes>

namespace zolvan::signalcontrol {
namespace {

constexpr std::size_t kHeadLineCapacity = 80;
constexpr std::size_t kStateWidth = 10;
constexpr std::size_t kCauseWidth = 9;
constexpr int16_t kSecondsPrecision = 1;

std::wstring tr(const wchar_t* text) { return Translator::GetTranslated(std::wstring(text)); }

// Controller and group of a head; 0 and 0 without a group.
std::pair<uint32_t, uint32_t> groupKey(const CSignalHead& head) {
  // A head without a group gets group number 0, which the comparison below takes as the mark for
  // "no group" and the head list prints as it is.
  const CSignalGroup* group = head.GetSignalGroup();
  if (group == nullptr) return {0, 0};
  return {head.sc.key, group->GetNo()};
}

evaluation::ColumnInfoT column(const wchar_t* name, evaluation::ColumnType type, int32_t index,
                               int16_t precision = 0) {
  evaluation::ColumnInfoT c;
  c.InitTranslated(name, type, index, precision);
  return c;
}

}  // namespace

std::wstring ControllerTypeText(int32_t type) {
  static constexpr std::array<const wchar_t*, 13> kTexts{
      L"Festzeit", L"Quill", L"Vestra", L"Barrow", L"SCATS",  L"LISA",  L"SCOOT",
      L"Econolite", L"VSPlus", L"TRENDS", L"McCain", L"D4", L"Extern"};
  // The types count from 1 while the array counts from 0: type 1 gives "Festzeit", type 13
  // "Extern", and 0 or 14 an empty text. The order of the texts is therefore part of their
  // meaning.
  if (type < 1 || type > static_cast<int32_t>(kTexts.size())) return {};
  return tr(kTexts[static_cast<std::size_t>(type - 1)]);
}

std::string PaddedUtf8(const std::wstring& text, std::size_t width) {
  // Padding has to come before the conversion, while one letter is still one element: "grün"
  // padded to 10 characters becomes 11 bytes, because the ü takes two in UTF-8.
  std::wstring padded = text;
  evaluation::PadWithBlanks(padded, width);
  return ZUtils::WideToUtf8(padded);
}

SignalChangesProtocolWriter::SignalChangesProtocolWriter(bool writeFile, bool writeDatabase, uint32_t run)
    : writeFile_(writeFile), writeDatabase_(writeDatabase), run_(run) {}

bool SignalChangesProtocolWriter::Open(const CNetwork& network) {
  if (writeFile_) {
    fileName_ = evaluation::GetEvaluationFileName(L"lsa", run_);
    // Failing here leaves before the table is started, so a run whose file cannot be opened gets
    // no table rows either.
    if (!evaluation::OpenEvaluationFile(file_, fileName_, false)) return false;
    if (file_ != nullptr) {
      evaluation::WriteEvaluationFileHeader(file_, L"LSA-Umschaltungen-Protokoll");
      WriteSignalHeadList(network, file_);
    }
  }
  outputNo_ = -1;
  // The table is written only while the evaluation database is switched on;
  // otherwise there is no database to connect to, and nothing to report.
  if (writeDatabase_ && network.GetEvaluation().databaseActive && evaluation::OpenEvaluationDatabase(network)) {
    using evaluation::ColumnType;
    // The order of these columns is fixed by WriteRow, which fills them by position, with the
    // run's number in position 0 and "SimZeit" in position 1. A column added or moved here needs
    // the same change there.
    columns_.clear();
    evaluation::AddSimRunIdColumn(columns_);
    columns_.push_back(column(L"SimZeit", ColumnType::Real, 1, kSecondsPrecision));
    columns_.push_back(column(L"UmlSek", ColumnType::Real, 2, kSecondsPrecision));
    columns_.push_back(column(L"LSA", ColumnType::Integer, 3));
    columns_.push_back(column(L"SG", ColumnType::Integer, 4));
    columns_.push_back(column(L"Bild", ColumnType::String, 5));
    columns_.push_back(column(L"nachZeit", ColumnType::Real, 6, kSecondsPrecision));
    columns_.push_back(column(L"Ursache", ColumnType::String, 7));
    columns_.push_back(column(L"UrsacheSG", ColumnType::Integer, 8));
    tableName_ = tr(L"SignalChanges");
    // Every run appends its rows to those of the runs before.
    if (!evaluation::StartEvaluationTableOutput(tableName_, columns_, outputNo_) || outputNo_ < 1) {
      // A table that could not be started does not make Open fail: the handle goes back to -1,
      // WriteRow passes over the table, and the file is still written.
      outputNo_ = -1;
      columns_.clear();
    }
  }
  return true;
}

void SignalChangesProtocolWriter::WriteRow(double simSecond, double cycleSecond, uint32_t scNo, uint32_t groupNo,
                                           const std::wstring& state, double duration, const std::wstring& cause,
                                           uint32_t causeGroup) {
  if (file_ != nullptr) {
    // The texts are padded by characters, so a state name with an umlaut
    // keeps the columns after it in line; longer texts are written whole.
    std::fprintf(file_, "%8.1f;%8.1f; %8" PRIu32 ";%8" PRIu32 "; %s;%8.1f; %s;%8" PRIu32 ";\n", simSecond,
                 cycleSecond, scNo, groupNo, PaddedUtf8(state, kStateWidth).c_str(), duration,
                 PaddedUtf8(cause, kCauseWidth).c_str(), causeGroup);
  }
  // The handle is at least 1 only while all nine columns exist, which makes the fixed indexes
  // below valid. The same column objects serve every row, so each value has to be set anew before
  // the insert.
  if (outputNo_ >= 1) {
    columns_[0].SetValueLong(run_);
    columns_[1].SetValueDouble(simSecond);
    columns_[2].SetValueDouble(cycleSecond);
    columns_[3].SetValueLong(scNo);
    columns_[4].SetValueLong(groupNo);
    columns_[5].SetValueString(state);
    columns_[6].SetValueDouble(duration);
    columns_[7].SetValueString(cause);
    columns_[8].SetValueLong(causeGroup);
    // A failed row is reported there and the protocol goes on.
    evaluation::InsertEvaluationTableRow(outputNo_, tableName_, columns_, false);
  }
}

void SignalChangesProtocolWriter::Close() {
  if (file_ != nullptr) evaluation::CloseEvaluationFile(file_, fileName_);
  // Columns and handle are reset together, since WriteRow would otherwise index into an empty
  // list.
  columns_.clear();
  outputNo_ = -1;
}

bool CompareSignalHeadsForProtocol(const CSignalHead& a, const CSignalHead& b) {
  const auto ka = groupKey(a);
  const auto kb = groupKey(b);
  // Only the group number decides whether a head counts as having a group; the controller number
  // is not looked at.
  const bool ga = ka.second != 0;
  const bool gb = kb.second != 0;
  if (!ga && !gb) return a.GetNo() < b.GetNo();
  if (ga != gb) return ga;
  // Heads of the same group are told apart by their own number. Two heads equal in everything
  // compare false both ways, as std::stable_sort requires of its ordering.
  if (ka == kb) return a.GetNo() < b.GetNo();
  if (ka.first != kb.first) return ka.first < kb.first;
  return ka.second < kb.second;
}

std::vector<const CSignalHead*> CollectSortedSignalHeads(const CNetwork& network) {
  std::vector<const CSignalHead*> heads;
  // The list holds pointers to the network's own heads, so it must not outlive them.
  for (const CSignalHead& head : network.GetManager<CSignalHead>()) heads.push_back(&head);
  std::stable_sort(heads.begin(), heads.end(),
                   [](const CSignalHead* a, const CSignalHead* b) { return CompareSignalHeadsForProtocol(*a, *b); });
  return heads;
}

void WriteSignalHeadList(const CNetwork& network, std::FILE* file) {
  for (const CSignalHead* head : CollectSortedSignalHeads(network)) {
    const auto [scNo, groupNo] = groupKey(*head);
    std::array<char, kHeadLineCapacity> line{};
    std::snprintf(line.data(), line.size(),
                  "SC %" PRIu32 "  SGroup %3" PRIu32 "  Link %6" PRIu32 "  Lane %2" PRIu32 "  At %6.1f\n", scNo,
                  groupNo, head->link.key, head->lane, head->pos);
    std::fputs(line.data(), file);
  }
  std::fputs("\n", file);
}

}  // namespace zolvan::signalcontrol
