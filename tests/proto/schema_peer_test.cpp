// The request_slk input schema checked by an independent JSON Schema validator (ajv).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "proto/mcp_request.hpp"
#include "proto/token_constraint_input.hpp"
#include "test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using zere_zover::McpRequest;
using zere_zover::SchemaUse;

class SchemaPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the test passes the string's own buffer,
    // and each test gets a fresh directory that TearDown removes.
    std::string pattern = (fs::temp_directory_path() / "vorn-proto-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  // The validator's exit status for the schema and request texts.
  int check(const std::string& schema, const std::string& request) {
    write("schema.json", schema);
    write("request.json", request);
    // Runs the node script from the peers directory with quoted file paths, sending both stdout
    // and stderr to out.txt so output() can show why a check failed.
    const std::string command = "cd '" VORN_PEERS_DIR "' && node proto_schema_check.js '" +
                                (dir_ / "schema.json").string() + "' '" + (dir_ / "request.json").string() +
                                "' > '" + (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status; the validator's exit code is taken only when it exited
    // normally, and -1 is returned otherwise.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string output() {
    std::ifstream in(dir_ / "out.txt");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

McpRequest slk_request() {
  McpRequest::RequestSlk r;
  r.request_id = "r1";
  r.name = "bot";
  r.duration_secs = 3600;
  // One constraint is full and the other has everything absent, so the written request covers both
  // present and omitted amounts.
  r.token_constraints = {
      {"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", {"10", "100", {"Rcpt1", "Rcpt2"}}},
      {"So11111111111111111111111111111111111111112", {std::nullopt, std::nullopt, {}}},
  };
  return McpRequest{r};
}

TEST_F(SchemaPeer, WrittenRequestValidatesUnderBothSchemas) {
  const std::string request = zere_zover::to_json(slk_request());
  for (SchemaUse use : {SchemaUse::Reading, SchemaUse::Writing}) {
    // The text written by to_json must pass both the Reading and the Writing schema.
    EXPECT_EQ(check(zere_zover::token_constraint_input_schema_text(use), request), 0) << output();
  }
}

TEST_F(SchemaPeer, ValidatorRefusesWhatTheSchemaForbids) {
  const std::string schema = zere_zover::token_constraint_input_schema_text();
  // Here exit code 1 means the request broke the schema: a number amount and a number in the
  // whitelist.
  EXPECT_EQ(check(schema, R"({"token_constraints":{"M":{"max_amount_per_tx":5}}})"), 1) << output();
  EXPECT_EQ(check(schema, R"({"token_constraints":{"M":{"recipient_whitelist":[1]}}})"), 1) << output();
  // A null total_budget passes because the schema marks it nullable.
  EXPECT_EQ(check(schema, R"({"token_constraints":{"M":{"total_budget":null}}})"), 0) << output();
  // The Writing schema requires recipient_whitelist, so an empty constraint object fails.
  EXPECT_EQ(check(zere_zover::token_constraint_input_schema_text(SchemaUse::Writing),
                  R"({"token_constraints":{"M":{}}})"),
            1)
      << output();
  // The misspelt type makes the schema itself invalid, which the script reports with exit code 2.
  EXPECT_EQ(check(R"({"type":"object","properties":{"a":{"type":"strnig"}}})", "{}"), 2) << output();
}

}  // namespace
