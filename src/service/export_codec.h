// How one export travels to the service and back. An export is described once, as
// Export<&local::NAME, wire number, lock kind, failure, Codec...>, one codec per
// parameter; from that description the client encodes a call and copies the answer into
// the caller's variables and buffers, and the service decodes the call, checks it, runs
// the export on its own state under the lock kind's hold and encodes the answer. Both
// sides are built from the same description, so they cannot disagree on a layout.
//
// Codecs:
//   Value          a number passed by value
//   Text           a string that may be null (at most kMaxText bytes)
//   Path           a file name (relative ones are found from the caller's working
//                  directory, which travels with every call)
//   In<N>          N bytes read by the export (a version's six bytes, an alias record)
//   InBy<I>        bytes read by the export, as many as parameter I says
//   Record         an item record read by the export: its 22-byte header, then exactly
//                  data length + 22 bytes
//   InOut<N>       a buffer of N bytes the export may write: sent, and sent back whole
//   InOutBy<I>     the same with parameter I's size
//   Ref            a pointer to one number that the export may read or write
//   Out<Max, Rule> a buffer the export fills: the service lends a zeroed buffer of Max
//                  bytes and Rule says how many of them the export wrote (from its
//                  answer and the arguments, with the library lock still held)
//   Cap<I, Rule>   the same with a capacity in parameter I (the service lends at most
//                  kMaxBlock bytes and passes that capacity)
//   Opaque         a pointer only passed on as null or not null
//
// On the service every decoded argument is checked against the others (a block's size
// against its size parameter, a record against its own data length) before the export
// runs; a call that fails a check is refused and its connection dropped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bank/item_record.h"
#include "service/wire.h"
#include "sorcom/sorcom.h"

namespace sorcom::service {

inline constexpr size_t kMaxText = 64 * 1024;
inline constexpr size_t kMaxRecord = 22 + 0xFFFF;
// The most bytes of one block a frame carries, leaving room for the rest of the call.
inline constexpr size_t kMaxBlock = kMaxFrame - 4096;

// The value of argument I: a plain value on the client, a decoded one on the service.
template <typename T>
auto ValueOf(const T& v) {
  if constexpr (requires { v.value; }) {
    return v.value;
  } else {
    return v;
  }
}

template <size_t I, typename Args>
size_t SizeArg(const Args& args) {
  const auto v = ValueOf(std::get<I>(args));
  if constexpr (std::is_signed_v<decltype(v)>) {
    return v < 0 ? 0 : static_cast<size_t>(v);
  } else {
    return static_cast<size_t>(v);
  }
}

struct Value {
  template <typename P, typename A>
  static bool Put(Writer& w, P v, const A&) {
    if constexpr (std::is_signed_v<P>) {
      w.I64(static_cast<int64_t>(v));
    } else {
      w.U64(static_cast<uint64_t>(v));
    }
    return true;
  }
  template <typename P>
  struct Held {
    P value{};
    void Decode(Reader& r) { value = static_cast<P>(r.I64()); }
    template <typename H>
    bool Check(H&) {
      return true;
    }
    P Arg() { return value; }
    template <typename R, typename H>
    void PutOut(Writer&, const R&, const H&) {}
  };
  template <typename P, typename A>
  static bool TakeOut(Reader&, P, const A&) {
    return true;
  }
};

// A block that is passed as a pointer that may be null: always a valid pointer when
// present, also for zero bytes.
struct HeldBlock {
  bool present = false;
  std::vector<uint8_t> bytes;
  void Take(std::optional<std::vector<uint8_t>> block) {
    present = block.has_value();
    if (present) bytes = std::move(*block);
  }
  uint8_t* data() { return bytes.empty() ? &spare : bytes.data(); }
  uint8_t spare = 0;
};

struct Text {
  template <typename A>
  static bool Put(Writer& w, const char* s, const A&) {
    const size_t n = s != nullptr ? std::strlen(s) : 0;
    if (n > kMaxText) return false;
    w.OptionalBytes(s, n);
    return true;
  }
  template <typename P>
  struct Held {
    std::optional<std::string> text;
    void Decode(Reader& r) {
      if (auto block = r.OptionalBytes(kMaxText)) text.emplace(block->begin(), block->end());
    }
    template <typename H>
    bool Check(H&) {
      return true;
    }
    const char* Arg() { return text ? text->c_str() : nullptr; }
    template <typename R, typename H>
    void PutOut(Writer&, const R&, const H&) {}
  };
  template <typename P, typename A>
  static bool TakeOut(Reader&, P, const A&) {
    return true;
  }
};

using Path = Text;

// Bytes the export reads: `Size` gives their count from the arguments.
template <typename Size>
struct InBlock {
  template <typename P, typename A>
  static bool Put(Writer& w, P p, const A& args) {
    const size_t n = p != nullptr ? Size::Client(p, args) : 0;
    if (n > kMaxBlock) return false;
    w.OptionalBytes(p, n);
    return true;
  }
  template <typename P>
  struct Held : HeldBlock {
    void Decode(Reader& r) { Take(r.OptionalBytes(kMaxFrame)); }
    template <typename H>
    bool Check(H& helds) {
      return !present || Size::Service(bytes, helds);
    }
    P Arg() { return present ? reinterpret_cast<P>(data()) : nullptr; }
    template <typename R, typename H>
    void PutOut(Writer&, const R&, const H&) {}
  };
  template <typename P, typename A>
  static bool TakeOut(Reader&, P, const A&) {
    return true;
  }
};

template <size_t N>
struct FixedSize {
  template <typename P, typename A>
  static size_t Client(P, const A&) {
    return N;
  }
  template <typename H>
  static bool Service(const std::vector<uint8_t>& b, const H&) {
    return b.size() == N;
  }
};

template <size_t I>
struct ArgSize {
  template <typename P, typename A>
  static size_t Client(P, const A& args) {
    return SizeArg<I>(args);
  }
  template <typename H>
  static bool Service(const std::vector<uint8_t>& b, const H& helds) {
    return b.size() == SizeArg<I>(helds);
  }
};

// An item record: its header's data length says how long it is (the caller's record has
// its header, as the export reads that first).
struct RecordSize {
  template <typename P, typename A>
  static size_t Client(P p, const A&) {
    return *ItemRecordView{reinterpret_cast<const uint8_t*>(p), kItemHeaderSize}.block_size();
  }
  template <typename H>
  static bool Service(const std::vector<uint8_t>& b, const H&) {
    const ItemRecordView record{b.data(), b.size()};
    return record.has_header() && record.block_size() == b.size();
  }
};

template <size_t N>
using In = InBlock<FixedSize<N>>;
template <size_t I>
using InBy = InBlock<ArgSize<I>>;
using Record = InBlock<RecordSize>;

// A buffer the export may read and write, of a size known to both sides: sent as the
// bytes it reads are, and sent back whole.
template <typename Size>
struct InOutBlock : InBlock<Size> {
  template <typename P>
  struct Held : InBlock<Size>::template Held<P> {
    template <typename R, typename H>
    void PutOut(Writer& w, const R&, const H&) {
      if (this->present) w.Bytes(this->bytes.data(), this->bytes.size());
    }
  };
  template <typename P, typename A>
  static bool TakeOut(Reader& r, P p, const A& args) {
    if (p == nullptr) return true;
    const size_t n = Size::Client(p, args);
    const std::vector<uint8_t> back = r.Bytes(n);
    if (!r.ok() || back.size() != n) return false;
    if (n != 0) std::memcpy(p, back.data(), n);
    return true;
  }
};

template <size_t N>
using InOut = InOutBlock<FixedSize<N>>;
template <size_t I>
using InOutBy = InOutBlock<ArgSize<I>>;

struct Ref {
  template <typename P, typename A>
  static bool Put(Writer& w, P p, const A&) {
    w.U8(p != nullptr ? 1 : 0);
    if (p != nullptr) w.I64(static_cast<int64_t>(*p));
    return true;
  }
  template <typename P>
  struct Held {
    using T = std::remove_pointer_t<P>;
    bool present = false;
    T value{};
    void Decode(Reader& r) {
      const uint8_t flag = r.U8();
      if (flag > 1) r.Fail();
      present = flag == 1;
      if (present) value = static_cast<T>(r.I64());
    }
    template <typename H>
    bool Check(H&) {
      return true;
    }
    P Arg() { return present ? &value : nullptr; }
    template <typename R, typename H>
    void PutOut(Writer& w, const R&, const H&) {
      if (present) w.I64(static_cast<int64_t>(value));
    }
  };
  template <typename P, typename A>
  static bool TakeOut(Reader& r, P p, const A&) {
    if (p != nullptr) *p = static_cast<std::remove_pointer_t<P>>(r.I64());
    return r.ok();
  }
};

// A buffer the service lends to the export: only whether the caller gave one travels
// there, and the bytes the export wrote travel back, at most `limit` of them.
struct LentBuffer {
  template <typename P, typename A>
  static bool Put(Writer& w, P p, const A&) {
    w.U8(p != nullptr ? 1 : 0);
    return true;
  }
  struct HeldBuffer {
    bool present = false;
    std::vector<uint8_t> buffer;
    void Decode(Reader& r) {
      const uint8_t flag = r.U8();
      if (flag > 1) r.Fail();
      present = flag == 1;
    }
    template <typename P>
    P ArgAs() {
      return present ? reinterpret_cast<P>(buffer.data()) : nullptr;
    }
    void Send(Writer& w, size_t written) const {
      if (present) w.Bytes(buffer.data(), std::min(written, buffer.size()));
    }
  };
  template <typename P>
  static bool CopyBack(Reader& r, P p, size_t limit) {
    if (p == nullptr) return true;
    const std::vector<uint8_t> back = r.Bytes(limit);
    if (!r.ok()) return false;
    if (!back.empty()) std::memcpy(p, back.data(), back.size());
    return true;
  }
};

// A buffer of at most Max bytes that the export fills; Rule says how many it wrote.
template <size_t Max, typename Rule>
struct Out : LentBuffer {
  template <typename P>
  struct Held : HeldBuffer {
    template <typename H>
    bool Check(H&) {
      if (present) buffer.assign(Max, 0);
      return true;
    }
    P Arg() { return ArgAs<P>(); }
    template <typename R, typename H>
    void PutOut(Writer& w, const R& ret, const H& helds) {
      Send(w, Rule::Written(ret, helds));
    }
  };
  template <typename P, typename A>
  static bool TakeOut(Reader& r, P p, const A&) {
    return CopyBack(r, p, Max);
  }
};

// A buffer with its capacity in parameter I. The service passes the capacity it lends.
template <size_t I, typename Rule>
struct Cap : LentBuffer {
  template <typename P>
  struct Held : HeldBuffer {
    template <typename H>
    bool Check(H& helds) {
      auto& capacity = std::get<I>(helds).value;
      if (capacity > kMaxBlock) capacity = kMaxBlock;
      // Filled so that the rule can tell bytes the export wrote from bytes it left.
      if (present) buffer.assign(capacity, Rule::kFill);
      return true;
    }
    P Arg() { return ArgAs<P>(); }
    template <typename R, typename H>
    void PutOut(Writer& w, const R& ret, const H&) {
      Send(w, Rule::Written(ret, buffer));
    }
  };
  template <typename P, typename A>
  static bool TakeOut(Reader& r, P p, const A& args) {
    return CopyBack(r, p, SizeArg<I>(args));
  }
};

struct Opaque {
  template <typename P, typename A>
  static bool Put(Writer& w, P p, const A&) {
    w.U8(p != nullptr ? 1 : 0);
    return true;
  }
  template <typename P>
  struct Held {
    bool present = false;
    uint64_t stand_in = 0;
    void Decode(Reader& r) {
      const uint8_t flag = r.U8();
      if (flag > 1) r.Fail();
      present = flag == 1;
    }
    template <typename H>
    bool Check(H&) {
      return true;
    }
    P Arg() { return present ? static_cast<P>(&stand_in) : nullptr; }
    template <typename R, typename H>
    void PutOut(Writer&, const R&, const H&) {}
  };
  template <typename P, typename A>
  static bool TakeOut(Reader&, P, const A&) {
    return true;
  }
};

// ---- Rules of Out: how many bytes an export wrote ----

// A record copied out on success: as long as the size export says for the same
// arguments (0 and 2: the index and the slot or number).
template <auto SizeFn, int64_t Success>
struct RecordWhen {
  template <typename R, typename H>
  static size_t Written(const R& ret, const H& helds) {
    if (static_cast<int64_t>(ret) != Success) return 0;
    const auto size = SizeFn(ValueOf(std::get<0>(helds)), ValueOf(std::get<2>(helds)));
    return size > 0 ? static_cast<size_t>(size) : 0;
  }
};

// Names lists: one 18-byte entry per entry counted in the answer.
struct Entries18 {
  template <typename R, typename H>
  static size_t Written(const R& ret, const H&) {
    return ret > 0 ? static_cast<size_t>(ret) * 18 : 0;
  }
};

struct Nothing {
  template <typename R, typename H>
  static size_t Written(const R&, const H&) {
    return 0;
  }
};

// ---- Return values ----

template <typename R>
void PutReturn(Writer& w, const R& r) {
  if constexpr (std::is_same_v<R, SorcomVersionInfo>) {
    w.Bytes(r.bytes, sizeof r.bytes);
  } else if constexpr (std::is_signed_v<R>) {
    w.I64(static_cast<int64_t>(r));
  } else {
    w.U64(static_cast<uint64_t>(r));
  }
}

template <typename R>
R TakeReturn(Reader& r) {
  if constexpr (std::is_same_v<R, SorcomVersionInfo>) {
    SorcomVersionInfo info{};
    const std::vector<uint8_t> bytes = r.Bytes(sizeof info.bytes);
    if (bytes.size() == sizeof info.bytes) {
      std::memcpy(info.bytes, bytes.data(), bytes.size());
    } else {
      r.Fail();
    }
    return info;
  } else {
    return static_cast<R>(r.I64());
  }
}

template <typename R>
R FailureOf(int64_t failure) {
  if constexpr (std::is_same_v<R, SorcomVersionInfo>) {
    (void)failure;
    return SorcomVersionInfo{};
  } else {
    return static_cast<R>(failure);
  }
}

// ---- The description of one export ----

template <typename F>
struct FnTraits;
template <typename R, typename... P>
struct FnTraits<R (*)(P...)> {
  using Result = R;
  using Params = std::tuple<P...>;
};

// How the service holds the library lock while an export runs.
enum class LockKind : uint8_t {
  kExclusive,  // alone
  kShared,     // beside the other shared calls (the bank queries)
  kUnlocked,   // not at all: the export takes the lock itself (the halt)
};

template <auto Fn, uint16_t Number, LockKind Lock, int64_t Failure, typename... Codecs>
struct Export {
  using Traits = FnTraits<decltype(Fn)>;
  using Result = typename Traits::Result;
  using Params = typename Traits::Params;
  static_assert(std::tuple_size_v<Params> == sizeof...(Codecs), "one codec per parameter");
  static constexpr auto kFunction = Fn;
  static constexpr uint16_t kNumber = Number;
  static constexpr LockKind kLock = Lock;
  static constexpr int64_t kFailure = Failure;

  // Client: the call's payload after its header; false when an argument cannot travel.
  template <typename... P>
  static bool Encode(Writer& w, const std::tuple<P...>& args) {
    return EncodeAt(w, args, std::index_sequence_for<Codecs...>{});
  }
  // Client: copies the answer into the caller's variables; false for a malformed reply.
  template <typename... P>
  static bool Decode(Reader& r, const std::tuple<P...>& args, Result* result) {
    if constexpr (!std::is_void_v<Result>) *result = TakeReturn<Result>(r);
    return DecodeAt(r, args, std::index_sequence_for<Codecs...>{}) && r.AtEnd();
  }
  // Service: decodes and checks the call, runs it, writes the answer. False (nothing
  // run) for a call that is malformed or fails a check.
  static bool Serve(Reader& r, Writer& w) {
    return ServeAt(r, w, std::index_sequence_for<Codecs...>{});
  }

 private:
  template <typename... P, size_t... I>
  static bool EncodeAt(Writer& w, const std::tuple<P...>& args, std::index_sequence<I...>) {
    return (Codecs::Put(w, std::get<I>(args), args) && ...);
  }
  template <typename... P, size_t... I>
  static bool DecodeAt(Reader& r, const std::tuple<P...>& args, std::index_sequence<I...>) {
    return (Codecs::TakeOut(r, std::get<I>(args), args) && ...);
  }
  template <size_t... I>
  static bool ServeAt(Reader& r, Writer& w, std::index_sequence<I...>) {
    std::tuple<typename Codecs::template Held<std::tuple_element_t<I, Params>>...> helds;
    (std::get<I>(helds).Decode(r), ...);
    if (!r.AtEnd()) return false;
    if (!(std::get<I>(helds).Check(helds) && ...)) return false;
    if constexpr (std::is_void_v<Result>) {
      Fn(std::get<I>(helds).Arg()...);
      int dummy = 0;
      (std::get<I>(helds).PutOut(w, dummy, helds), ...);
    } else {
      const Result ret = Fn(std::get<I>(helds).Arg()...);
      PutReturn(w, ret);
      (std::get<I>(helds).PutOut(w, ret, helds), ...);
    }
    return true;
  }
};

}  // namespace sorcom::service
