/*
 * Turns the media address, an optional settings file and the environment into one checked
 * S3Config, and derives the scheme, host and path that requests are built from. The file is read
 * first and the environment is asked only for values still empty, so the file wins. Checks that
 * fail throw, so a config returned by load_s3_config has both keys and an endpoint with "://" in
 * it, which scheme and host depend on.
 */
#include "s3_config.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace cloud {

namespace {

// Also strips '\r', so a file with Windows line ends does not leave one at the end of a key.
std::string trim(const std::string& s) {
  auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  auto b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// An unset variable and an empty one look the same to the caller.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int whole_number(const std::string& name, const std::string& v, int low, int high) {
  try {
    std::size_t used = 0;
    int n = std::stoi(v, &used);
    // stoi stops at the first character it cannot use, so the count must match the length: "60s"
    // reads as 60 with 2 of 3 characters used and is refused. Text without digits or too large for
    // int throws inside stoi and ends in the same message.
    if (used == v.size() && n >= low && n <= high) return n;
  } catch (const std::exception&) {
  }
  throw std::runtime_error("the media configuration's " + name + " must be a whole number from " +
                           std::to_string(low) + " to " + std::to_string(high));
}

}  // namespace

std::string S3Config::scheme() const { return endpoint.substr(0, endpoint.find("://")); }

std::string S3Config::host() const {
  std::string h = endpoint.substr(endpoint.find("://") + 3);
  return path_style ? h : bucket + "." + h;
}

// An empty key gives "/BUCKET/" in path style and "/" otherwise, which addresses the bucket
// itself.
std::string S3Config::path_of(const std::string& k) const {
  return path_style ? "/" + bucket + "/" + k : "/" + k;
}

bool is_s3_address(const std::string& media) { return media.rfind("s3://", 0) == 0; }

S3Config load_s3_config(const std::string& media, const std::string& config_file) {
  S3Config c;
  std::string rest = media.substr(5);
  auto slash = rest.find('/');
  c.bucket = rest.substr(0, slash);
  if (slash != std::string::npos) c.prefix = rest.substr(slash + 1);
  while (!c.prefix.empty() && c.prefix.back() == '/') c.prefix.pop_back();
  while (!c.prefix.empty() && c.prefix.front() == '/') c.prefix.erase(0, 1);
  // Bucket names are DNS labels: nothing in them can bend an address.
  if (c.bucket.size() < 3 || c.bucket.size() > 63 ||
      c.bucket.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos)
    throw std::runtime_error("--media s3://BUCKET/PREFIX needs a bucket name of 3 to 63 lower-case letters, digits, "
                             "dots and dashes");
  // Slashes at both ends are gone by now, so a double one can only be inside the prefix.
  if (c.prefix.size() > 200 || c.prefix.find("//") != std::string::npos)
    throw std::runtime_error("the prefix in --media s3://BUCKET/PREFIX is too long or has an empty part");

  std::string endpoint, region, access, secret, addressing, link, leftover;
  if (!config_file.empty()) {
    std::ifstream in(config_file);
    if (!in) throw std::runtime_error("the media configuration " + config_file + " cannot be read");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      line = trim(line);
      // '#' starts a comment only at the beginning of a line; later in a line it belongs to the
      // value.
      if (line.empty() || line[0] == '#') continue;
      // Splits at the first '=', so a value may contain more of them. Of repeated names the last
      // one counts, and an empty value is treated as not given.
      auto eq = line.find('=');
      if (eq == std::string::npos)
        throw std::runtime_error("line " + std::to_string(number) + " of " + config_file +
                                 " is not `name = value`");
      std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
      if (name == "endpoint") endpoint = value;
      else if (name == "region") region = value;
      else if (name == "access_key_id") access = value;
      else if (name == "secret_access_key") secret = value;
      else if (name == "addressing") addressing = value;
      else if (name == "link_seconds") link = value;
      else if (name == "leftover_minutes") leftover = value;
      // The line's name only: its value may be a key.
      else throw std::runtime_error("line " + std::to_string(number) + " of " + config_file + " names " + name +
                                    ", which is not a setting of the media store");
    }
  }
  if (endpoint.empty()) endpoint = env("VANSIG_S3_ENDPOINT");
  if (region.empty()) region = env("AWS_REGION");
  if (region.empty()) region = env("AWS_DEFAULT_REGION");
  if (access.empty()) access = env("AWS_ACCESS_KEY_ID");
  if (secret.empty()) secret = env("AWS_SECRET_ACCESS_KEY");

  // Without a region from the file or the environment, the default in S3Config stays.
  if (!region.empty()) c.region = region;
  if (c.region.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
    throw std::runtime_error("the media store's region may hold only lower-case letters, digits and dashes");
  if (endpoint.empty()) {
    // Needs the region settled and checked above, since it becomes part of the host name. An
    // addressing given in the file is still respected.
    endpoint = "https://s3." + c.region + ".amazonaws.com";
    if (addressing.empty()) addressing = "virtual";
  }
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  bool http = endpoint.rfind("http://", 0) == 0, https = endpoint.rfind("https://", 0) == 0;
  std::string host = endpoint.substr(endpoint.find("://") == std::string::npos ? 0 : endpoint.find("://") + 3);
  if ((!http && !https) || host.empty() || host.find_first_of("/?#@ ") != std::string::npos)
    throw std::runtime_error("the media store's endpoint must be http(s)://HOST[:PORT], e.g. https://s3.example.org");
  c.endpoint = endpoint;
  if (addressing.empty() || addressing == "path") c.path_style = true;
  else if (addressing == "virtual") c.path_style = false;
  else throw std::runtime_error("the media configuration's addressing is path or virtual");
  // The upper limit is 604,800 seconds, the seven days that SigV4 allows a presigned address.
  if (!link.empty()) c.link_seconds = whole_number("link_seconds", link, 10, 7 * 24 * 3600);
  if (!leftover.empty()) c.leftover_minutes = whole_number("leftover_minutes", leftover, 0, 7 * 24 * 60);
  // Checked after both sources have been read, so one key may come from the file and the other
  // from the environment.
  if (access.empty() || secret.empty())
    throw std::runtime_error("the media store needs its keys: access_key_id and secret_access_key in the file given "
                             "with --media-config, or AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY in the environment");
  c.access_key = access;
  c.secret_key = secret;
  return c;
}

}  // namespace cloud
