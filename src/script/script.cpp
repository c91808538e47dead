/*
 * Turns scripts and their arguments into bytes and back. Show appends fixed-width integers and
 * length-prefixed texts to a buffer. Read takes them off the front of a shrinking view, checks
 * that enough bytes are left before each take, and returns the remainder, which is how
 * Script::Read goes from one argument to the next. Both Reads fill a local object and move it into
 * *this as the last step, so a failure partway changes nothing.
 */
#include "script/script.hpp"

namespace qel::script {
namespace {

// Low byte first: 258 at width 4 becomes 02 01 00 00. Bytes of value beyond width are not written.
void putUint(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putText(Bytes& out, const std::string& text) {
  putUint(out, text.size(), SCRIPT_COUNT_SIZE);
  out.insert(out.end(), text.begin(), text.end());
}

// Reads from the front of a view that shrinks as it is read.
class Reader {
 public:
  explicit Reader(ByteView in) : in_(in) {}

  Result<std::uint64_t> uint(std::size_t width) {
    if (in_.size() < width) return Error(kScriptBytesShort);
    std::uint64_t value = 0;
    // Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted by
    // 32 or more.
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{in_[i]} << (8 * i);
    in_ = in_.subspan(width);
    return value;
  }

  Result<std::string> text() {
    auto size = uint(SCRIPT_COUNT_SIZE);
    if (!size) return size.error();
    // The stated size is compared with the bytes left before the string is built, so a huge count
    // fails here instead of allocating.
    if (in_.size() < *size) return Error(kScriptBytesShort);
    std::string text(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(*size));
    in_ = in_.subspan(*size);
    return text;
  }

  ByteView rest() const { return in_; }

 private:
  ByteView in_;
};

}  // namespace

std::uint64_t ScriptArgument::number() const {
  const auto* n = std::get_if<std::uint64_t>(&value);
  return n ? *n : 0;
}

std::string ScriptArgument::text() const {
  const auto* s = std::get_if<std::string>(&value);
  return s ? *s : std::string();
}

Bytes ScriptArgument::Show() const {
  Bytes out;
  putUint(out, typ, SCRIPT_TYPE_SIZE);
  // A type outside the table has no form of its own: its value is written
  // as held, and Read refuses the type.
  const bool asNumber =
      typ < typList.size() ? typList[typ] == O_INT : std::holds_alternative<std::uint64_t>(value);
  if (asNumber) {
    putUint(out, number(), SCRIPT_UINT64_SIZE);
  } else {
    putText(out, text());
  }
  return out;
}

Result<ByteView> ScriptArgument::Read(ByteView in) {
  Reader reader(in);
  auto type = reader.uint(SCRIPT_TYPE_SIZE);
  if (!type) return type.error();
  // Must come before the lookup below, because the type read from the input indexes typList.
  if (*type >= typList.size()) return Error(kUnknownArgumentType);
  ScriptArgument read{static_cast<std::uint32_t>(*type), {}};
  if (typList[*type] == O_INT) {
    auto n = reader.uint(SCRIPT_UINT64_SIZE);
    if (!n) return n.error();
    read.value = *n;
  } else {
    auto s = reader.text();
    if (!s) return s.error();
    read.value = std::move(*s);
  }
  *this = std::move(read);
  return reader.rest();
}

Bytes Script::Show() const {
  Bytes out;
  putText(out, name);
  putUint(out, args.size(), SCRIPT_COUNT_SIZE);
  for (const auto& arg : args) {
    Bytes one = arg.Show();
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

Result<ByteView> Script::Read(ByteView in) {
  Reader reader(in);
  Script read;
  auto n = reader.text();
  if (!n) return n.error();
  read.name = std::move(*n);
  auto count = reader.uint(SCRIPT_COUNT_SIZE);
  if (!count) return count.error();
  // From here each argument's Read makes its own Reader over rest and hands back where the next
  // argument starts.
  ByteView rest = reader.rest();
  // The count reserves nothing: each argument must be there to be read.
  for (std::uint64_t i = 0; i < *count; ++i) {
    ScriptArgument arg;
    auto after = arg.Read(rest);
    if (!after) return after.error();
    rest = *after;
    read.args.push_back(std::move(arg));
  }
  *this = std::move(read);
  return rest;
}

}  // namespace qel::script
