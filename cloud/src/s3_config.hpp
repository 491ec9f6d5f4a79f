#pragma once
// Where an S3-compatible media store is and how the service signs in to it. The bucket and
// prefix come from --media s3://BUCKET/PREFIX; endpoint, region and keys from a configuration
// file (--media-config) or the environment, never from the command line (which any user of the
// machine can read).
#include <string>

namespace cloud {

struct S3Config {
  std::string bucket;
  std::string prefix;    // without slashes at either end; may be empty
  std::string endpoint;  // scheme://host[:port], no path
  std::string region = "us-east-1";
  std::string access_key;
  std::string secret_key;
  bool path_style = true;     // ENDPOINT/BUCKET/KEY, else BUCKET.HOST/KEY
  int link_seconds = 300;     // how long a screen's download address holds
  // Temporaries older than this are leftovers of an interrupted upload; 0: every one is (for a
  // store that only one process, not uploading, tidies).
  int leftover_minutes = 60;

  // The bucket's base address and the Host header value.
  std::string scheme() const;
  std::string host() const;
  // The decoded path of a key (before percent-encoding).
  std::string path_of(const std::string& key) const;
  // The key under the prefix.
  std::string key(const std::string& name) const { return prefix.empty() ? name : prefix + "/" + name; }
};

bool is_s3_address(const std::string& media);
// Reads s3://BUCKET/PREFIX, then the file's `name = value` lines (when a file is given), then the
// environment for what the file left out. Throws with words for the operator, which never
// contain a key.
S3Config load_s3_config(const std::string& media, const std::string& config_file);

}  // namespace cloud
