#include "net/Transport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <utility>

#include "foundation/Log.h"
#include "foundation/Result.h"
#include "net/detail/TrustStore.h"

namespace net {

namespace {

std::string readWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

fnd::ErrorPtr transportError(int code, std::string description, const std::string& url) {
    fnd::Dictionary info{{fnd::kLocalizedDescriptionKey, std::move(description)}};
    if (!url.empty()) info.set(fnd::kURLErrorFailingURLStringKey, url);
    return fnd::Error::make(fnd::kURLErrorDomain, code, std::move(info));
}

// The platform's codes for what libcurl reports.
fnd::ErrorPtr errorForCurlCode(CURLcode code, const std::string& url, const char* detail) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return transportError(fnd::URLError::CannotFindHost,
                                  "A server with the specified hostname could not be found.", url);
        case CURLE_COULDNT_CONNECT:
            return transportError(fnd::URLError::CannotConnectToHost, "Could not connect to the server.",
                                  url);
        case CURLE_OPERATION_TIMEDOUT:
            return transportError(fnd::URLError::TimedOut, "The request timed out.", url);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return transportError(
                fnd::URLError::SecureConnectionFailed,
                "An SSL error has occurred and a secure connection to the server cannot be made.", url);
        case CURLE_FILESIZE_EXCEEDED:
            return transportError(fnd::URLError::DataLengthExceedsMaximum, "The reply is too large.", url);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return transportError(fnd::URLError::UnsupportedURL, "unsupported URL", url);
        case CURLE_URL_MALFORMAT:
            return transportError(fnd::URLError::BadURL, "bad URL", url);
        case CURLE_TOO_MANY_REDIRECTS:
            return transportError(kErrorHTTPTooManyRedirects, "too many HTTP redirects", url);
        case CURLE_BAD_CONTENT_ENCODING:
            // The server's reply, in an encoding it named but that does not decode.
            return transportError(fnd::URLError::CannotDecodeContentData, "cannot decode content data", url);
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return transportError(fnd::URLError::NetworkConnectionLost, "The network connection was lost.",
                                  url);
        default:
            return transportError(fnd::URLError::Unknown,
                                  detail && *detail ? detail : curl_easy_strerror(code), url);
    }
}

// Methods that a client may send again when it cannot know whether the first one arrived.
bool isIdempotent(const std::string& method) {
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" ||
           method == "OPTIONS";
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// A reply's announced length is reserved up to this much: a header that lies costs no more.
constexpr std::size_t kMaxBodyReserve = 8u * 1024u * 1024u;

}  // namespace

std::size_t bodyReserve(std::int64_t announcedLength, std::size_t limit) {
    if (announcedLength <= 0) return 0;
    return std::min(
        {static_cast<std::uint64_t>(announcedLength), std::uint64_t{limit}, std::uint64_t{kMaxBodyReserve}});
}

bool isLoopbackHost(std::string_view host) {
    std::string h = lower(std::string(host));
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (h == "localhost") return true;
    if (h.find('\0') != std::string::npos) return false;
    // Parsed, not matched: a name that only looks like an address goes to name resolution, and a
    // resolver can point it anywhere. inet_pton takes dotted decimal only (no octal, no short forms).
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

struct Transport::Impl {
    struct Job {
        std::uint64_t id = 0;
        Request request;
        Completion done;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string extraCAFile;
        std::string extraCA;
        detail::TrustStoreRef trustStore;
        std::shared_ptr<fnd::HTTPResponse> response;
        std::string body;
        std::size_t limit = 0;
        bool overLimit = false;  // the body went past the limit (its length was not announced)
        bool retried = false;
        char errorBuffer[CURL_ERROR_SIZE] = {0};
    };

    std::mutex mutex;
    std::deque<std::shared_ptr<Job>> incoming;
    std::vector<std::uint64_t> cancels;
    // A wake-up is on its way and the network thread has not yet taken the queues: later starts and
    // cancels need none of their own (a list starts and cancels many in one turn of the main thread).
    bool wakePending = false;
    bool stopping = false;
    std::atomic<std::uint64_t> nextId{1};
    std::atomic<std::size_t> maxBody{64u * 1024u * 1024u};

    CURLM* multi = nullptr;
    std::unordered_map<std::uint64_t, std::shared_ptr<Job>> running;  // network thread only
    CURLSH* share = nullptr;  // TLS sessions, resumed by later connections to the same host
    std::thread thread;

    Impl() {
        static CurlGlobal global;
        multi = curl_multi_init();
        // Only the network thread uses the share, so it needs no locks.
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        thread = std::thread([this] { loop(); });
    }

    ~Impl() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        thread.join();
        for (auto& [id, job] : running) release(*job);
        running.clear();
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }

    // Verification uses the shared trust store in place of the one libcurl would build per connection.
    static CURLcode onSSLContext(CURL*, void* context, void* store) {
        if (!store) return CURLE_SSL_CACERT_BADFILE;
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(store));
        return CURLE_OK;
    }

    void release(Job& job) {
        if (job.easy) {
            curl_multi_remove_handle(multi, job.easy);
            curl_easy_cleanup(job.easy);
            job.easy = nullptr;
        }
        if (job.headers) {
            curl_slist_free_all(job.headers);
            job.headers = nullptr;
        }
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* job = static_cast<Job*>(user);
        const size_t n = size * count;
        if (job->body.size() + n > job->limit) {
            job->overLimit = true;
            return 0;  // libcurl then fails with a write error
        }
        if (job->body.empty()) {
            // The announced length, once: a segment is then not copied again and again as it grows.
            curl_off_t announced = -1;
            curl_easy_getinfo(job->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            job->body.reserve(std::max(n, bodyReserve(announced, job->limit)));
        }
        job->body.append(data, n);
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* job = static_cast<Job*>(user);
        const size_t n = size * count;
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line (after a redirect or an interim reply) starts a new head.
            job->response = std::make_shared<fnd::HTTPResponse>();
            auto space = line.find(' ');
            if (space != std::string::npos) job->response->statusCode = std::atoi(line.c_str() + space + 1);
        } else if (job->response) {
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::string value = line.substr(colon + 1);
                auto first = value.find_first_not_of(" \t");
                value = first == std::string::npos ? std::string() : value.substr(first);
                job->response->headers.emplace_back(std::move(name), std::move(value));
            }
        }
        return n;
    }

    // Validates the URL and configures the easy handle; gives an error instead when it must not be sent.
    fnd::Result<void> prepare(Job& job) {
        const Request& r = job.request;
        CURLU* u = curl_url();
        char* scheme = nullptr;
        char* host = nullptr;
        bool parsed = curl_url_set(u, CURLUPART_URL, r.url.c_str(), 0) == CURLUE_OK &&
                      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK;
        std::string schemeText = scheme ? lower(scheme) : "";
        std::string hostText = host ? host : "";
        curl_free(scheme);
        curl_free(host);
        curl_url_cleanup(u);
        if (!parsed) return transportError(fnd::URLError::BadURL, "bad URL", r.url);
        if (schemeText != "https" && schemeText != "http")
            return transportError(fnd::URLError::UnsupportedURL, "unsupported URL", r.url);
        if (schemeText == "http" && !isLoopbackHost(hostText))
            return transportError(kErrorAppTransportSecurityRequiresSecureConnection,
                                  "The resource could not be loaded because the secure connection policy "
                                  "requires a secure connection.",
                                  r.url);

        CURL* easy = curl_easy_init();
        job.easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.errorBuffer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        job.limit = maxBody.load();
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.limit));
        const long timeoutMs = r.timeoutInterval > 0 ? static_cast<long>(r.timeoutInterval * 1000.0) : 0L;
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);

        // Trust the system's roots plus the configured extra CA file, from the process's shared store.
        job.trustStore = detail::TrustStoreRef::shared(job.extraCAFile);
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        // libcurl reuses a connection only for a transfer with the same CA blob: the extra CA (small)
        // goes in one, so a connection verified under one trust is never reused under another.
        if (!job.extraCAFile.empty()) job.extraCA = readWholeFile(job.extraCAFile.c_str());
        if (!job.extraCA.empty()) {
            curl_blob blob{job.extraCA.data(), job.extraCA.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Impl::onSSLContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, job.trustStore.get());
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        // HTTP/2 when the server offers it in the TLS handshake, HTTP/1.1 otherwise.
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        // libcurl sends a request again by itself, whatever its method, when a reused connection dies
        // before any reply; one that must not arrive twice goes on a connection of its own.
        if (!isIdempotent(r.method)) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);

        if (r.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (r.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            if (r.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
            if (!r.body.empty() || r.method == "POST" || r.method == "PUT") {
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.request.body.data());
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            }
        }
        bool hasContentType = false;
        for (const auto& [name, value] : r.headers) {
            if (lower(name) == "content-type") hasContentType = true;
            std::string line = name + ": " + value;
            job.headers = curl_slist_append(job.headers, line.c_str());
        }
        // Without an explicit type libcurl would label a body as a form.
        if (!hasContentType && !r.body.empty())
            job.headers = curl_slist_append(job.headers, "Content-Type: application/octet-stream");
        job.headers = curl_slist_append(job.headers, "Expect:");
        if (r.cachePolicy == CachePolicy::ReloadIgnoringLocalCacheData ||
            r.cachePolicy == CachePolicy::ReloadIgnoringLocalAndRemoteCacheData)
            job.headers = curl_slist_append(job.headers, "Cache-Control: no-cache");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job.headers);

        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
        return fnd::success();
    }

    // A kept-alive connection that the server has closed can still look alive to libcurl, which then
    // fails to send on it (or reads nothing) and, for some of these failures, does not try again
    // itself. An idempotent request that failed so on a reused connection before any reply goes once
    // more, on a new connection; a request that failed on a connection of its own is a real failure.
    bool retryOnNewConnection(const std::shared_ptr<Job>& job, CURLcode code) {
        if (job->retried || job->response) return false;
        if (code != CURLE_GOT_NOTHING && code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR) return false;
        if (!isIdempotent(job->request.method)) return false;
        long connects = -1;
        curl_easy_getinfo(job->easy, CURLINFO_NUM_CONNECTS, &connects);
        if (connects != 0) return false;
        job->retried = true;
        release(*job);
        job->body.clear();
        job->errorBuffer[0] = 0;
        if (auto prepared = prepare(*job); !prepared) {
            finish(job, TransferResult{prepared.error(), nullptr, {}});
            return true;
        }
        curl_easy_setopt(job->easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_multi_add_handle(multi, job->easy);
        return true;
    }

    void finish(const std::shared_ptr<Job>& job, TransferResult result) {
        release(*job);
        running.erase(job->id);
        if (auto done = std::move(job->done)) done(std::move(result));
    }

    void loop() {
        for (;;) {
            std::deque<std::shared_ptr<Job>> starting;
            std::vector<std::uint64_t> cancelling;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) return;
                wakePending = false;
                starting.swap(incoming);
                cancelling.swap(cancels);
            }
            for (auto& job : starting) {
                running[job->id] = job;
                if (auto prepared = prepare(*job); !prepared) {
                    finish(job, TransferResult{prepared.error(), nullptr, {}});
                    continue;
                }
                curl_multi_add_handle(multi, job->easy);
            }
            for (auto id : cancelling) {
                auto it = running.find(id);
                if (it == running.end()) continue;
                auto job = it->second;
                finish(job,
                       TransferResult{transportError(fnd::URLError::Cancelled, "cancelled", job->request.url),
                                      job->response,
                                      {}});
            }

            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Job* raw = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
                if (!raw) continue;
                auto it = running.find(raw->id);
                if (it == running.end()) continue;
                auto job = it->second;
                if (retryOnNewConnection(job, msg->data.result)) continue;
                TransferResult result;
                std::optional<std::string> redirect;
                if (msg->data.result == CURLE_UNSUPPORTED_PROTOCOL && job->response &&
                    job->response->statusCode / 100 == 3)
                    redirect = job->response->header("Location");
                if (redirect && lower(*redirect).rfind("http:", 0) == 0) {
                    // A redirect away from https is refused by the same policy as a plain-http request.
                    result.error = transportError(kErrorAppTransportSecurityRequiresSecureConnection,
                                                  "The resource could not be loaded because the secure "
                                                  "connection policy requires a secure connection.",
                                                  job->request.url);
                } else if (msg->data.result == CURLE_WRITE_ERROR && job->overLimit) {
                    result.error = errorForCurlCode(CURLE_FILESIZE_EXCEEDED, job->request.url, nullptr);
                } else if (msg->data.result != CURLE_OK) {
                    result.error = errorForCurlCode(msg->data.result, job->request.url, job->errorBuffer);
                } else {
                    if (!job->response) job->response = std::make_shared<fnd::HTTPResponse>();
                    char* effective = nullptr;
                    curl_easy_getinfo(job->easy, CURLINFO_EFFECTIVE_URL, &effective);
                    job->response->url = effective ? effective : job->request.url;
                    long status = 0;
                    curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
                    if (status) job->response->statusCode = static_cast<int>(status);
                    result.response = job->response;
                    result.body = std::move(job->body);
                    curl_off_t firstByte = 0, total = 0;
                    curl_easy_getinfo(job->easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
                    curl_easy_getinfo(job->easy, CURLINFO_TOTAL_TIME_T, &total);
                    result.firstByteSeconds = double(firstByte) / 1e6;
                    result.totalSeconds = double(total) / 1e6;
                }
                finish(job, std::move(result));
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

Transport& Transport::shared() {
    static Transport transport;
    return transport;
}

Transport::Transport() : impl_(std::make_unique<Impl>()) {}
Transport::~Transport() = default;

std::uint64_t Transport::start(const Request& request, Completion done) {
    auto job = std::make_shared<Impl::Job>();
    job->id = impl_->nextId++;
    job->request = request;
    job->done = std::move(done);
    // Read here, on the caller's thread, so that the environment is never read from the network thread.
    if (const char* extra = std::getenv("VANTOR_CA_FILE")) job->extraCAFile = extra;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->incoming.push_back(job);
        wake = !std::exchange(impl_->wakePending, true);
    }
    if (wake) curl_multi_wakeup(impl_->multi);
    return job->id;
}

void Transport::cancel(std::uint64_t transferId) {
    std::shared_ptr<Impl::Job> unstarted;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Not yet started: take it out of the queue and complete it here.
        auto it = std::find_if(impl_->incoming.begin(), impl_->incoming.end(),
                               [&](const auto& job) { return job->id == transferId; });
        if (it != impl_->incoming.end()) {
            unstarted = *it;
            impl_->incoming.erase(it);
        } else {
            impl_->cancels.push_back(transferId);
            wake = !std::exchange(impl_->wakePending, true);
        }
    }
    if (unstarted) {
        if (auto done = std::move(unstarted->done))
            done(TransferResult{
                transportError(fnd::URLError::Cancelled, "cancelled", unstarted->request.url), nullptr, {}});
        return;
    }
    if (wake) curl_multi_wakeup(impl_->multi);
}

void Transport::setMaxBodySize(std::size_t bytes) {
    impl_->maxBody = bytes;
}
std::size_t Transport::maxBodySize() const {
    return impl_->maxBody;
}

}  // namespace net
