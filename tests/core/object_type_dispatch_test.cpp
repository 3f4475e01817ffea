/*
 * Checks how an object type number steers the work on a key: it gives the count of key parts and
 * selects a visitor operation, or raises an exception if it is not known. One table sends its
 * numbers through both functions, and a recording visitor shows what was called. The second half
 * registers a converter from keys to links and checks how keys become object pointers, including a
 * lane key read from a stream of bytes. The registry is used through static calls, while the
 * network to search is passed in with each conversion.
 */
#include "core/object_type_dispatch.h"

#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

enum class Op { Default, SignalHead, Vehicle, Pedestrian, Throws };

// Records which operation the dispatch chose.
class RecordingVisitor : public CNetObjectKeyVisitor {
 public:
  // Starts as Throws, so a dispatch that fails before it reaches the visitor leaves this value
  // standing, and the test can tell that no operation ran.
  Op last = Op::Throws;
  CNetObjectRef VisitDefault(const CNetObjectKey&) override { return record(Op::Default); }
  CNetObjectRef VisitSignalHead(const CNetObjectKey&) override { return record(Op::SignalHead); }
  CNetObjectRef VisitVehicle(const CNetObjectKey&) override { return record(Op::Vehicle); }
  CNetObjectRef VisitPedestrian(const CNetObjectKey&) override { return record(Op::Pedestrian); }

 private:
  // The invalid reference is enough, because the tests look at the operation chosen and not at an
  // object found.
  CNetObjectRef record(Op op) {
    last = op;
    return CNetObjectRef::GetInvalidRef();
  }
};

// Must differ from 0, which is a proper answer for known types without key parts.
constexpr int kThrows = -1;

TEST(ObjectTypeDispatch, TypeNumbersDispatchOrThrow) {
  struct Row {
    const char* why;
    int32_t type;
    int keyParts;  // kThrows: unknown type
    Op op;
  };
  // A count of 0 does not mean unknown: 10390 has no key parts and still reaches the default
  // operation. The sign matters as well, since -10530 is known while -10390 is not, although 10390
  // is.
  const Row rows[] = {
      {"lane: link and lane number, default operation", 10720, 2, Op::Default},
      {"PT line has a key but no operation of its own", 10710, 1, Op::Default},
      {"signal head", 10380, 1, Op::SignalHead},
      {"vehicle", 11270, 1, Op::Vehicle},
      {"pedestrian", 11700, 1, Op::Pedestrian},
      {"link: known, no key table", 10390, 0, Op::Default},
      {"11880 is known although its neighbours are not", 11880, 0, Op::Default},
      {"last before the gap", 11871, 0, Op::Default},
      {"first and last known numbers", -11330, 0, Op::Default},
      {"highest known number", 14500, 0, Op::Default},
      {"negated number of the list", -10530, 0, Op::Default},
      {"type of this model only (driving behaviour)", 19010, 0, Op::Default},
      {"start of the gap", 11872, kThrows, Op::Throws},
      {"end of the gap", 11889, kThrows, Op::Throws},
      {"no type", 0, kThrows, Op::Throws},
      {"negated link is not in the list", -10390, kThrows, Op::Throws},
      {"between known numbers", 10015, kThrows, Op::Throws},
      {"above every known number", 14501, kThrows, Op::Throws},
  };
  // One key serves all rows, because the dispatch goes by the type argument and not by the type
  // inside the key.
  const CNetObjectKey key(10390, {1});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RecordingVisitor visitor;
    if (r.keyParts == kThrows) {
      // Written as try and catch because source and line of the exception are compared too, which
      // EXPECT_THROW cannot do.
      try {
        GetKeyPartCountOfObjectType(r.type);
        ADD_FAILURE() << "key-part count did not throw";
      } catch (const COrvaneCriticalException& e) {
        EXPECT_EQ(e.GetSource(), "AttrIFObjectType");
        EXPECT_EQ(e.GetLine(), 693u);
      }
      try {
        KeyToNetObjectRef(r.type, visitor, key);
        ADD_FAILURE() << "dispatch did not throw";
      } catch (const COrvaneCriticalException& e) {
        EXPECT_EQ(e.GetLine(), 1519u);
      }
      EXPECT_EQ(visitor.last, Op::Throws);
    } else {
      EXPECT_EQ(GetKeyPartCountOfObjectType(r.type), r.keyParts);
      EXPECT_FALSE(KeyToNetObjectRef(r.type, visitor, key).IsValid());
      EXPECT_EQ(visitor.last, r.op);
    }
  }
}

TEST(ObjectTypeDispatch, KnownSetIsTheInterfaceListPlusTheModelsOwnTypes) {
  constexpr std::size_t kInterfaceTypes = 201;
  constexpr std::size_t kModelOnlyTypes = 8;
  // 201 and 8 make 209 numbers, so adding or removing a known type means changing one of these
  // constants.
  EXPECT_EQ(KnownNetObjectTypeNumbers().size(), kInterfaceTypes + kModelOnlyTypes);
  for (int32_t t = 11872; t <= 11889; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(IsKnownNetObjectType(t), t == 11880);
  }
  // This overload takes the number from the entry's typeNumber and gives the two parts of a lane
  // key, link and lane.
  CTypeEntry entry;
  entry.typeNumber = kNetObjectTypeLane;
  EXPECT_EQ(GetKeyPartCountOfObjectType(entry), 2);
}

TEST(ObjectTypeDispatch, KeyPartCountStopsAtTheFirstZeroWord) {
  struct Row {
    const char* why;
    CKeyInfo info;
    int parts;
  };
  // Counting begins at the third of the five words and ends at the first zero from there. For 1,
  // 0, 1, 0, 1 that gives one part: the zero in second place is not looked at, and the last word
  // is not reached.
  const Row rows[] = {
      {"third word zero", {{10720, 1, 0, 1, 1}}, 0},
      {"all three part words set", {{1, 0, 1, 1, 1}}, 3},
      {"gap ends the count", {{1, 0, 1, 0, 1}}, 1},
      {"first two words do not count", {{7, 7, 0, 0, 0}}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(GetKeyPartCount(r.info), r.parts);
  }
}

constexpr uint32_t kThrowingKey = 999;

// Looks a link up by the first key part; the key kThrowingKey fails with an
// internal error.
class LinkKeyConverter : public CConverter {
 public:
  explicit LinkKeyConverter(CNetworkBase* net) : net_(net) {}
  void Convert(const CDynAny& in, CDynAny& out) const override {
    // Cleared first, so an unknown link leaves the result empty instead of keeping an earlier
    // value.
    out.Clear();
    const uint32_t no = in.Get<CNetObjectKey>().GetPart(0);
    if (no == kThrowingKey) throw COrvaneCriticalException("LinkKeyConverter", 1);
    if (CLink* link = net_->GetLinkManager().GetNoThrow(no)) out.Set(link);
  }

 private:
  CNetworkBase* net_;
};

class ConvertFromKeyTest : public ::testing::Test {
 protected:
  ConvertFromKeyTest() {
    // The registry hands the root over as void*, and the cast back adjusts nothing. The pointer
    // must therefore have been a CNetworkBase* when it was turned into void*.
    CConversionRegistry::Register(ValueCodeOf<CNetObjectKey>(), ValueCodeOf<CLink*>(),
                                  [](void* root, const CStringFormat&) -> CConverter* {
                                    return new LinkKeyConverter(static_cast<CNetworkBase*>(root));
                                  });
    auto link = net_.GetLinkManager().New(5);
    link->AddLane(3.5);
    link->AddLane(3.0);
    // Taken before the move, after which the local no longer holds the link. The tests compare
    // against this address.
    link_ = link.get();
    net_.GetLinkManager().Insert(std::move(link));
  }
  CNetwork net_;
  CLink* link_ = nullptr;
};

TEST_F(ConvertFromKeyTest, KeyBecomesObjectOrNull) {
  EXPECT_EQ(ConvertFromKey<CLink>(&net_, CNetObjectKey(kNetObjectTypeLink, {5})), link_);
  EXPECT_EQ(ConvertFromKey<CLink>(&net_, CNetObjectKey(kNetObjectTypeLink, {6})), nullptr);
  // The converter's internal error comes back as null, so a caller cannot tell it from an unknown
  // link.
  EXPECT_EQ(ConvertFromKey<CLink>(&net_, CNetObjectKey(kNetObjectTypeLink, {kThrowingKey})), nullptr);
  // No converter from keys to lanes: the registry's error reaches the caller.
  EXPECT_THROW(ConvertFromKey<CLane>(&net_, CNetObjectKey(kNetObjectTypeLane, {5, 1})), CannotConvertException);
}

TEST_F(ConvertFromKeyTest, LaneKeyIsReadFromBinaryFile) {
  struct Row {
    const char* why;
    std::string bytes;
    int lane;  // 0: no lane
  };
  // Link number and lane number take four bytes each, lowest byte first. The explicit lengths are
  // needed because the text would otherwise end at its first zero byte; with 6 the stream stops in
  // the middle of the lane number.
  const Row rows[] = {
      {"link 5 lane 2", std::string("\x05\0\0\0\x02\0\0\0", 8), 2},
      {"lane beyond the link's lanes", std::string("\x05\0\0\0\x03\0\0\0", 8), 0},
      {"unknown link", std::string("\x06\0\0\0\x01\0\0\0", 8), 0},
      {"file ends inside the key", std::string("\x05\0\0\0\x01\0", 6), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::istringstream file(r.bytes);
    // Lane 0 in a row stands for a null result. A missing lane, a missing link and a short stream
    // all end that way, without an exception.
    EXPECT_EQ(ReadObjectFromFile<CLane>(net_, file, nullptr), r.lane ? link_->GetLane(r.lane) : nullptr);
  }
}

}  // namespace
