/*
 * Supplies what the loopback fakes share. apply turns a ScriptedReply into an httplib response,
 * including cut connections and bodies shorter than they claim. record copies a request into a
 * LoggedRequest, hashing the whole body through Sha256 but keeping only a prefix. The path,
 * percent, form and base64url decoders read what clients sent. TempDir and LoopbackServer each own
 * one resource for a test: a scratch directory, and a server thread.
 */
#include "fakes/fake_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace kestrava::fakes {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Gives -1 for other families, which matches no request port, so such descriptors are passed over.
int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

} // namespace

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  auto wanted = lower(name);
  for (const auto& [key, value] : headers)
    if (lower(key) == wanted)
      return value;
  return std::nullopt;
}

void drop_connection(const httplib::Request& request) {
  // httplib does not hand out the socket, so find it by its two ports among our descriptors.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // Names that are not numbers give 0 from atoi; any descriptor that is not a connected socket
    // fails getsockname or getpeername and is skipped.
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage local{}, peer{};
    socklen_t local_size = sizeof local, peer_size = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0)
      continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
      continue;
    // Both ports are compared to pick this connection among others to the same server port;
    // shutdown leaves the descriptor itself open.
    if (port_of(local) == request.local_port && port_of(peer) == request.remote_port) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

void apply(const ScriptedReply& reply, const httplib::Request& request,
           httplib::Response& response) {
  if (reply.drop_connection) {
    drop_connection(request);
    response.status = 500;
    return;
  }
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers)
    response.headers.emplace(name, value);
  const std::string content_type = reply.content_type.value_or("");
  if (reply.broken_body) {
    auto body = std::make_shared<std::string>(reply.body);
    // Announces 64 bytes more than the body holds, then the provider returns false once the body
    // is written, so the client gets a body shorter than its Content-Length: a 100-byte body is
    // announced as 164.
    response.set_content_provider(body->size() + 64, content_type,
                                  [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset < body->size()) {
                                      sink.write(body->data() + offset, body->size() - offset);
                                      return true;
                                    }
                                    return false; // the rest never comes: the connection is cut
                                  });
    // Without a scripted type, the header is erased so that the reply carries no Content-Type at
    // all.
    if (!reply.content_type)
      response.headers.erase("Content-Type");
    return;
  }
  if (reply.content_type) {
    response.set_content(reply.body, *reply.content_type);
  } else {
    // Assigning the body directly adds no Content-Type header, unlike set_content.
    response.body = reply.body;
  }
}

// ctx_ is held as an untyped pointer and cast at each use; hex finalizes the digest, so each
// object hashes one message.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}
std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &size);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first: byte 0xAB becomes "ab".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex();
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after '%', otherwise the '%' is kept as it is: "a%2Fb" gives "a/b", and
    // "100%" stays "100%".
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> split_path(std::string_view raw_path) {
  std::vector<std::string> segments;
  std::size_t start = raw_path.starts_with('/') ? 1 : 0;
  // The <= lets the loop run once more after a trailing slash, so "/a/" gives "a" and "", and both
  // "" and "/" give one empty segment.
  while (start <= raw_path.size()) {
    auto end = raw_path.find('/', start);
    if (end == std::string_view::npos)
      end = raw_path.size();
    // Each segment is decoded after the split, so an encoded %2F stays inside its segment.
    segments.push_back(percent_decode(raw_path.substr(start, end - start)));
    start = end + 1;
  }
  return segments;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string standard(text);
  // Only the URL alphabet without '=' is accepted; characters of the standard alphabet and padding
  // are refused before conversion.
  for (char& c : standard) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (c == '+' || c == '/' || c == '=')
      return std::nullopt;
  }
  // A length of 4n+1 cannot encode whole bytes, so pad 3 is refused; 6 characters take pad 2.
  std::size_t pad = (4 - standard.size() % 4) % 4;
  if (pad == 3)
    return std::nullopt;
  standard.append(pad, '=');
  std::string out(standard.size() / 4 * 3, '\0');
  int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(standard.data()),
                            static_cast<int>(standard.size()));
  if (got < 0)
    return std::nullopt;
  // EVP_DecodeBlock counts padding positions as zero bytes, so pad is subtracted: 6 characters
  // plus "==" decode to 6 bytes, cut to 4.
  out.resize(static_cast<std::size_t>(got) - pad);
  return out;
}

std::vector<std::pair<std::string, std::string>> parse_form(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  auto decode = [](std::string_view part) {
    std::string plus(part);
    std::replace(plus.begin(), plus.end(), '+', ' ');
    return percent_decode(plus);
  };
  std::size_t start = 0;
  while (start < body.size()) {
    auto end = body.find('&', start);
    if (end == std::string_view::npos)
      end = body.size();
    auto pair = body.substr(start, end - start);
    auto eq = pair.find('=');
    // '+' becomes a space before percent decoding, so "%2B" still yields '+'. A pair without '='
    // gives an empty value, and "a&&b" yields an empty field between a and b.
    fields.emplace_back(decode(pair.substr(0, eq)),
                        eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
    start = end + 1;
  }
  return fields;
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so pattern becomes the path it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrava-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are ignored so that a failed removal cannot throw from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view content) const {
  auto target = file(name);
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (out == nullptr)
    throw std::runtime_error("cannot write " + target.string());
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);
  return target;
}

LoopbackServer::LoopbackServer() {
  // No body size limit, and one request per connection, so each connection carries a single
  // exchange.
  server_.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  server_.set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0)
    throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // start returns only once the server reports it is running.
  while (!server_.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
  // joinable makes stop harmless before start and when called again by the destructor.
  if (thread_.joinable()) {
    server_.stop();
    thread_.join();
  }
}

LoggedRequest record(const httplib::Request& request, const httplib::ContentReader* reader) {
  LoggedRequest out;
  out.method = request.method;
  out.target = request.target;
  auto question = out.target.find('?');
  out.path = out.target.substr(0, question);
  out.query = question == std::string::npos ? "" : out.target.substr(question + 1);
  for (const auto& [name, value] : request.headers)
    out.headers.emplace_back(name, value);
  Sha256 hash;
  auto take = [&](const char* data, std::size_t length) {
    hash.update(std::string_view(data, length));
    out.body_length += length;
    // Every byte goes into the hash and the length, but only the first kKeptBodyBytes are kept;
    // returning true asks the reader for more.
    if (out.body.size() < LoggedRequest::kKeptBodyBytes)
      out.body.append(data, std::min(length, LoggedRequest::kKeptBodyBytes - out.body.size()));
    return true;
  };
  if (reader != nullptr) {
    (*reader)(take);
  } else {
    // Without a content reader, the body is already in request.body and is taken in one piece.
    take(request.body.data(), request.body.size());
  }
  out.body_sha256 = hash.hex();
  return out;
}

} // namespace kestrava::fakes
