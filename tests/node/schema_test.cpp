// The generated schema against the chain's wire format.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "node/rpcs.hpp"

namespace {

using google::protobuf::FieldDescriptor;

// Reaches the service through the file of one of its messages. The lookup gives null for a name
// the file does not declare, so this needs a service called Greeter in it. The generated
// descriptors last as long as the program, so the reference stays valid.
const google::protobuf::ServiceDescriptor& greeter() {
  return *message::req_balance::descriptor()->file()->FindServiceByName("Greeter");
}

TEST(Schema, PackageServiceAndCounts) {
  const auto* file = greeter().file();
  EXPECT_EQ(file->name(), "message.proto");
  EXPECT_EQ(file->package(), "message");
  EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
  EXPECT_EQ(greeter().full_name(), "message.Greeter");
  EXPECT_EQ(file->service_count(), 1);
  // An exact count: a message added to or removed from the schema has to change this number too.
  EXPECT_EQ(file->message_type_count(), 52);
  EXPECT_EQ(file->enum_type_count(), 0);
  EXPECT_EQ(file->dependency_count(), 0);
}

// The rpc table of the client, the fake node and the development node, in
// the schema's order, with the method path and message types of each.
TEST(Schema, EveryRpcInOrderWithItsPathAndTypes) {
  struct Expected {
    std::string name, request, response;
  };
  // The macro turns each table entry into a row of three strings, the names exactly as the table
  // spells them, and ignores further arguments of the entry. The rows therefore follow the table's
  // order.
  const std::vector<Expected> expected = {
#define QEL_EXPECTED_RPC(Name, Req, Resp, ...) {#Name, #Req, #Resp},
      QEL_NODE_RPCS(QEL_EXPECTED_RPC)
#undef QEL_EXPECTED_RPC
  };
  // Both sizes are settled before the loop, which uses the index i of the service's methods for
  // `expected` as well; a shorter table would be read past its end.
  ASSERT_EQ(expected.size(), 29u);
  ASSERT_EQ(greeter().method_count(), 29);
  for (int i = 0; i < greeter().method_count(); ++i) {
    const auto& method = *greeter().method(i);
    const auto& want = expected[static_cast<std::size_t>(i)];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(method.name(), want.name);
    EXPECT_EQ(qel::node::rpcNames[static_cast<std::size_t>(i)], want.name);
    // The table names types without their package, while the descriptor gives the full name, so
    // "req_balance" is compared as "message.req_balance".
    EXPECT_EQ(method.input_type()->full_name(), "message." + want.request);
    EXPECT_EQ(method.output_type()->full_name(), "message." + want.response);
    // Every rpc is unary: one request, one response.
    EXPECT_FALSE(method.client_streaming());
    EXPECT_FALSE(method.server_streaming());
    // The client's path and the one built from the descriptor must agree, for example
    // "/message.Greeter/GetMaxBlockHeight".
    EXPECT_EQ(std::string(qel::node::methodPathPrefix) + method.name(),
              "/" + greeter().full_name() + "/" + method.name());
  }
  EXPECT_EQ(std::string(qel::node::methodPathPrefix), "/message.Greeter/");
}

// Numbers and types decide the wire bytes, and similar messages differ in them: resp_block has its
// message at 2 and data at 3, resp_tx_by_hash the other way round. Odd spellings such as "balnce"
// and "demic" are part of the schema and must stay as they are.
TEST(Schema, TrickyFields) {
  struct Case {
    std::string message;
    int number;
    std::string field;
    FieldDescriptor::Type type;
  };
  const std::vector<Case> cases = {
      {"resp_block", 1, "code", FieldDescriptor::TYPE_INT32},
      {"resp_block", 2, "message", FieldDescriptor::TYPE_STRING},
      {"resp_block", 3, "data", FieldDescriptor::TYPE_BYTES},
      {"resp_tx_by_hash", 2, "data", FieldDescriptor::TYPE_BYTES},
      {"resp_tx_by_hash", 3, "message", FieldDescriptor::TYPE_STRING},
      {"resp_block_date", 2, "data", FieldDescriptor::TYPE_BYTES},
      {"res_max_blockHeight", 1, "max_height", FieldDescriptor::TYPE_UINT64},
      {"respose_nonce", 1, "nonce", FieldDescriptor::TYPE_UINT64},
      {"req_transaction", 5, "Sign", FieldDescriptor::TYPE_BYTES},
      {"req_transaction", 9, "Input", FieldDescriptor::TYPE_BYTES},
      {"res_call_contract", 4, "code", FieldDescriptor::TYPE_INT32},
      {"hashMsg", 1, "code", FieldDescriptor::TYPE_INT64},
      {"resp_token_balance", 1, "balnce", FieldDescriptor::TYPE_UINT64},
      {"req_token_create", 12, "demic", FieldDescriptor::TYPE_UINT64},
      {"req_token_transaction", 5, "time", FieldDescriptor::TYPE_INT64},
      {"res_hasher_per_second", 3, "hasherPerSecond", FieldDescriptor::TYPE_FLOAT},
      {"req_WithdrawToEthaddr", 5, "Sign", FieldDescriptor::TYPE_BYTES},
      {"req_pledge_transaction", 8, "Type", FieldDescriptor::TYPE_STRING},
      {"block", 6, "Txs", FieldDescriptor::TYPE_MESSAGE},
      {"req_logs", 4, "topics", FieldDescriptor::TYPE_STRING},
  };
  const auto* file = greeter().file();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + "." + c.field);
    const auto* type = file->FindMessageTypeByName(c.message);
    ASSERT_NE(type, nullptr);
    const auto* field = type->FindFieldByNumber(c.number);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->name(), c.field);
    EXPECT_EQ(field->type(), c.type);
  }
  const auto* block = file->FindMessageTypeByName("block");
  // The type alone does not tell a single message from a list of them, so repetition is checked on
  // its own.
  EXPECT_TRUE(block->FindFieldByName("Txs")->is_repeated());
  EXPECT_EQ(block->FindFieldByName("Txs")->message_type()->full_name(), "message.Tx");
}

// Protobuf derives a JSON name by dropping underscores and raising the letter after each, so a
// field such as "a_b" would become "aB" and fail here unless the schema sets its JSON name.
TEST(Schema, JsonNamesEqualFieldNamesButMaxHeight) {
  const auto* file = greeter().file();
  for (int m = 0; m < file->message_type_count(); ++m) {
    const auto* type = file->message_type(m);
    for (int f = 0; f < type->field_count(); ++f) {
      const auto* field = type->field(f);
      SCOPED_TRACE(type->name() + "." + field->name());
      if (field->name() == "max_height") {
        // json_name() gives a derived name when none is set, so it can't show by itself that the
        // descriptor carries one.
        EXPECT_TRUE(field->has_json_name());
        EXPECT_EQ(field->json_name(), "maxHeight");
      } else {
        EXPECT_EQ(field->json_name(), field->name());
      }
    }
  }
}

TEST(Schema, DefaultsTravelAsNoBytes) {
  message::res_max_blockHeight zero;
  EXPECT_EQ(zero.SerializeAsString(), "");
  message::res_max_blockHeight read;
  // A value other than the default, so that the 0 read below shows that parsing clears the message
  // first.
  read.set_max_height(99);
  ASSERT_TRUE(read.ParseFromString(""));
  EXPECT_EQ(read.max_height(), 0u);

  message::res_max_blockHeight height;
  height.set_max_height(300);
  // 0x08 is field 1 as a varint. 300 is 2 * 128 + 44: the low seven bits go first with the
  // continuation bit, 44 + 128 = 0xac, then 0x02.
  EXPECT_EQ(height.SerializeAsString(), std::string("\x08\xac\x02", 3));
}

TEST(Schema, WireBytesOfTheNativeTransfer) {
  message::req_transaction tx;
  tx.set_from("Qa");
  tx.set_amount(1);
  // The length is given because the text starts with a zero byte; as a plain C string it would be
  // empty.
  tx.set_sign(std::string("\x00\x01", 2));
  tx.set_gaslimit(21000);
  // Fields in number order: 0a 02 "Qa" is field 1 with two bytes, 18 01 is field 3, 2a 02 00 01 is
  // field 5, and 30 88 a4 01 is field 6. 21000 is 1 * 16384 + 36 * 128 + 8, hence 88 a4 01. Fields
  // left unset add nothing.
  EXPECT_EQ(tx.SerializeAsString(),
            std::string("\x0a\x02Qa\x18\x01\x2a\x02\x00\x01\x30\x88\xa4\x01", 14));

  message::resp_block block;
  // A lone 0x82 is not valid UTF-8, so it suits a bytes field but not a string one. The same byte
  // travels under tag 1a (field 3) here and under 12 (field 2) in the message below.
  block.set_data("\x82");
  EXPECT_EQ(block.SerializeAsString(), std::string("\x1a\x01\x82", 3));
  message::resp_tx_by_hash byHash;
  byHash.set_data("\x82");
  EXPECT_EQ(byHash.SerializeAsString(), std::string("\x12\x01\x82", 3));
}

}  // namespace
