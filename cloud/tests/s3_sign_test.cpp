// The handed-out addresses against the example AWS publishes for query signing ("Authenticating
// Requests: Using Query Parameters", GET examplebucket/test.txt): a signature that is wrong in any
// step of the canonical request would be refused by every object store.
#include <cstdio>
#include <string>

#include "s3_sign.hpp"

namespace {
int failures = 0;
void expect_eq(const std::string& got, const std::string& want, const char* what) {
  if (got != want) {
    std::fprintf(stderr, "FAIL %s\n  got:  %s\n  want: %s\n", what, got.c_str(), want.c_str());
    ++failures;
  }
}
}  // namespace

int main() {
  cloud::PresignRequest r;
  r.host = "examplebucket.s3.amazonaws.com";
  r.path = "/test.txt";
  r.region = "us-east-1";
  r.access_key = "AKIAIOSFODNN7EXAMPLE";
  r.secret_key = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
  r.amz_date = "20130524T000000Z";
  r.expires_seconds = 86400;
  expect_eq(cloud::presign_url(r),
            "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
            "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
            "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
            "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404",
            "the published example");

  struct Case {
    const char* text;
    bool keep_slash;
    const char* want;
  } cases[] = {
      {"a/b c", true, "a/b%20c"},
      {"a/b c", false, "a%2Fb%20c"},
      {"A-z_0.9~", false, "A-z_0.9~"},
      {"+=&?\xc3\xa9", true, "%2B%3D%26%3F%C3%A9"},
  };
  for (const auto& c : cases) expect_eq(cloud::sigv4_encode(c.text, c.keep_slash), c.want, c.text);
  if (failures == 0) std::puts("presigning: all cases hold");
  return failures == 0 ? 0 : 1;
}
