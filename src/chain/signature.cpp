/*
 * Writes and reads a signature as one CBOR byte string, whose first content byte is the type and
 * whose remainder is the signature data.
 */
#include "chain/signature.hpp"

#include "chain/cbor_head.hpp"

namespace qel::chain {

void Signature::MarshalCBOR(ByteSink& sink) const {
  // The length counts the type byte as well: 65 bytes of data give 66, or 0x42.
  cbor::writeHead(sink, cbor::kMajorBytes, Data.size() + 1);
  sink.put(SigType);
  sink.write(Data);
}

Status Signature::UnmarshalCBOR(ByteSource& source) {
  auto head = cbor::readHead(source);
  if (!head) return head.error();
  if (head->major != cbor::kMajorBytes) return Error("not byte string");
  if (head->value > kMaxSignatureCborLength) return Error("string too long");
  // An empty string has to stop here, because the type is taken from content byte 0 below.
  if (head->value == 0) return Error("string is empty");
  auto content = source.read(head->value);
  if (!content) return content.error();
  if ((*content)[0] > SigTypeBLS) return Error("unkown signature type");
  SigType = (*content)[0];
  Data.assign(content->begin() + 1, content->end());
  return okStatus();
}

Bytes Signature::Serialize() const {
  return cbor::marshalToBytes(*this);
}

}  // namespace qel::chain
