/*
 * Turns a GET or HEAD request for a path under one root folder into a StaticReply: status,
 * headers, and either a body in memory or the path of a file to send. serve drives it all: the
 * target is decoded and screened as text, then resolved on disk and checked against the root, and
 * only then is an encoding picked. Encoded bytes come from a .br or .gz twin beside the file, or
 * from gzip run here. Those gzip results are the one state requests share, a size-bounded cache
 * behind cacheMutex_. The entity tag is built last because it depends on which representation was
 * chosen.
 */
#include "StaticFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace orvane::server {

namespace fs = std::filesystem;

namespace {

// On-the-fly gzip only for text up to this size; bigger files ship their own .gz twin.
constexpr std::uint64_t kMaxGzipOnTheFly = 16 * 1024 * 1024;
constexpr std::uint64_t kMinGzipOnTheFly = 256;
// Bounds the sum of the compressed sizes held in the cache, not the sizes of the source files.
constexpr std::size_t kCacheLimit = 48 * 1024 * 1024;

std::string lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7f can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text and JSON tests match prefixes so that a charset parameter does not defeat them; the
// rest must match exactly. Files of unknown type are application/octet-stream and so are never
// packed on the fly, though a twin is still used for them.
bool compressible(const std::string& type)
{
    return type.rfind("text/", 0) == 0 || type.rfind("application/json", 0) == 0 ||
           type == "application/wasm" || type == "image/svg+xml" || type == "application/manifest+json" ||
           type == "application/xml" || type == "font/ttf" || type == "font/otf" || type == "image/x-icon";
}

std::string hex(std::uint64_t v)
{
    std::ostringstream out;
    out << std::hex << v;
    return out.str();
}

// The quotes are part of the tag. Size 4096, stamp 255 and coding "-gz" give "1000-ff-gz". The
// coding suffix keeps the plain and the packed form of one file apart, since both are tagged with
// the same size and stamp.
std::string entityTag(std::uint64_t size, std::int64_t stamp, const char* coding)
{
    return "\"" + hex(size) + "-" + hex(static_cast<std::uint64_t>(stamp)) + coding + "\"";
}

// Splitting at commas is enough because the tags made here hold only hex digits, dashes, letters
// and quotes. The comparison includes the quotes.
bool matches(const std::string& ifNoneMatch, const std::string& tag)
{
    std::istringstream list(ifNoneMatch);
    std::string item;
    while (std::getline(list, item, ',')) {
        item = trim(item);
        if (item == "*")
            return true;
        // If-None-Match compares weakly.
        if (item.rfind("W/", 0) == 0)
            item.erase(0, 2);
        if (item == tag)
            return true;
    }
    return false;
}

// The value is a raw tick count of the file clock, useful only for telling whether a file changed.
// On error it is 0, which leaves the size alone to tell versions apart.
std::int64_t stampOf(const fs::path& file)
{
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    return ec ? 0 : static_cast<std::int64_t>(t.time_since_epoch().count());
}

// Compresses in a single call, so the whole input must fit zlib's uInt length; serve's size cap
// keeps it far below that. Throws if zlib fails, and the exception passes through gzipped and
// serve.
std::string gzip(const std::string& data)
{
    z_stream z{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib refused to start");
    // The buffer is sized for the worst case up front, so one deflate with Z_FINISH can reach
    // Z_STREAM_END without a loop.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    const auto written = z.total_out;
    // Released before the result is tested, so the throw below does not leak zlib's state.
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib failed to compress");
    out.resize(written);
    return out;
}

} // namespace

std::string StaticReply::header(const std::string& name) const
{
    const std::string wanted = lower(name);
    for (const auto& [n, v] : headers)
        if (lower(n) == wanted)
            return v;
    return {};
}

StaticFiles::StaticFiles(const fs::path& root)
{
    std::error_code ec;
    // The root is stored with symlinks and dots resolved because inside compares it as a string
    // prefix with paths resolved the same way.
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_, ec))
        throw std::runtime_error("web root " + root.string() + " is not a folder");
}

std::string StaticFiles::contentType(const std::string& fileName)
{
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml"},
        {".gz", "application/gzip"},
    };
    // Only the last extension counts: "app.js.gz" requested directly is application/gzip. When
    // serve picks a twin it still passes the requested name, so the type describes the unpacked
    // content.
    const auto dot = fileName.rfind('.');
    if (dot != std::string::npos) {
        const std::string ext = lower(fileName.substr(dot));
        for (const auto& [e, t] : types)
            if (ext == e)
                return t;
    }
    return "application/octet-stream";
}

// Looks for a part of at least 8 characters, all hex digits, between separators. In
// "app-3f2a9c1d.js" the second part starts at 4 and ends at 12 with a run of 8, so it matches;
// "deadbeef.js" does not, its hex part being first. A match makes serve mark the file immutable
// for a year, so such a name must never be reused for new content.
bool StaticFiles::hasContentHash(const std::string& fileName)
{
    const std::string name = fileName.substr(fileName.rfind('/') + 1);
    std::size_t run = 0;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is closed like the others.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const bool separator = i == name.size() || name[i] == '.' || name[i] == '-' || name[i] == '_';
        if (separator) {
            // The part before the first separator is the name itself, not a hash.
            if (start > 0 && run >= 8 && run == i - start)
                return true;
            run = 0;
            start = i + 1;
        } else if (std::isxdigit(static_cast<unsigned char>(name[i]))) {
            // Other characters leave run alone, so it falls short of the part's length and the
            // equality test above fails.
            ++run;
        }
    }
    return false;
}

// Returns a path relative to the root, or an empty string for a target that is refused.
// "/a//b?x=1" becomes "a/b", "/" becomes "index.html" and "/a/" becomes "a/index.html".
std::string StaticFiles::relativePath(const std::string& target)
{
    const std::string raw = target.substr(0, target.find_first_of("?#"));
    if (raw.empty() || raw.front() != '/')
        return {};
    // Decoding comes before splitting, so "%2e%2e" and "%2f" are judged as the dots and slash they
    // stand for. It happens once: "%252e" stays the literal text "%2e".
    std::string decoded;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            decoded.push_back(raw[i]);
            continue;
        }
        if (i + 2 >= raw.size() || hexValue(raw[i + 1]) < 0 || hexValue(raw[i + 2]) < 0)
            return {};
        decoded.push_back(static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
        i += 2;
    }
    std::string out;
    std::size_t pos = 1;
    bool folder = true; // the path names a folder: its index.html
    // The <= lets a trailing slash yield one last empty part, which sets folder.
    while (pos <= decoded.size()) {
        auto slash = decoded.find('/', pos);
        if (slash == std::string::npos)
            slash = decoded.size();
        const std::string part = decoded.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) {
            folder = true;
            continue;
        }
        // Dot names cover "." and ".." and hidden files alike; a backslash or a control byte
        // has no place in a file name served here.
        if (part.front() == '.' ||
            std::any_of(part.begin(), part.end(), [](unsigned char c) { return c == '\\' || c < 0x20 || c == 0x7f; }))
            return {};
        if (!out.empty())
            out.push_back('/');
        out += part;
        folder = false;
    }
    if (folder)
        out += out.empty() ? "index.html" : "/index.html";
    return out;
}

// Returns the weight the client gives a coding, 0 meaning not accepted. The coding must be passed
// in lower case. An exact name wins over "*" wherever it stands: with "*;q=0.5, gzip;q=0", gzip
// gets 0 and br gets 0.5.
double StaticFiles::acceptance(const std::string& acceptEncoding, const std::string& coding)
{
    double any = -1;
    std::istringstream list(acceptEncoding);
    std::string item;
    while (std::getline(list, item, ',')) {
        std::string name = lower(trim(item.substr(0, item.find(';'))));
        double q = 1;
        if (const auto semi = item.find(';'); semi != std::string::npos) {
            const std::string param = lower(trim(item.substr(semi + 1)));
            if (param.rfind("q=", 0) == 0)
                q = std::strtod(param.c_str() + 2, nullptr);
        }
        if (name == coding)
            return q;
        if (name == "*")
            any = q;
    }
    return any > 0 ? any : 0;
}

// Resolves symlinks first, so a link inside the root that leads out of it is refused. Returns an
// empty path for that, for a missing file and for anything that is not a regular file.
fs::path StaticFiles::inside(const fs::path& candidate) const
{
    std::error_code ec;
    const fs::path real = fs::canonical(candidate, ec);
    if (ec || !fs::is_regular_file(real, ec))
        return {};
    const std::string r = real.string();
    const std::string base = root_.string();
    // The character after the prefix must be a slash, or root "/srv/web" would also admit
    // "/srv/web2/x".
    const bool under = r.size() > base.size() && r.compare(0, base.size(), base) == 0 &&
                       (base.back() == '/' || r[base.size()] == '/');
    return under ? real : fs::path();
}

// Returns null when the file cannot be read or no longer has the given size; serve then sends it
// plain. cache_ and cacheOrder_ hold the same keys, and cacheBytes_ is the sum of the packed
// sizes; every change must keep all three in step.
std::shared_ptr<const std::string> StaticFiles::gzipped(const fs::path& file, std::uint64_t size,
                                                        std::int64_t stamp) const
{
    const std::string key = file.string();
    {
        std::lock_guard lock(cacheMutex_);
        auto it = cache_.find(key);
        if (it != cache_.end() && it->second.size == size && it->second.stamp == stamp) {
            // Moves the key to the back, so the front of the list is the entry unused for longest.
            cacheOrder_.remove(key);
            cacheOrder_.push_back(key);
            return it->second.data;
        }
    }
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return nullptr;
    if (data.size() != size)
        return nullptr; // changed while read: serve it plain this time
    // Reading and packing run without the lock so that other requests are not held up. Two threads
    // may therefore pack the same file at once.
    auto packed = std::make_shared<const std::string>(gzip(data));
    std::lock_guard lock(cacheMutex_);
    // Drops a stale entry, or one another thread stored meanwhile, before its bytes could be
    // counted twice.
    if (auto it = cache_.find(key); it != cache_.end()) {
        cacheBytes_ -= it->second.data->size();
        cacheOrder_.remove(key);
        cache_.erase(it);
    }
    while (!cacheOrder_.empty() && cacheBytes_ + packed->size() > kCacheLimit) {
        auto old = cache_.find(cacheOrder_.front());
        cacheBytes_ -= old->second.data->size();
        // Replies still using the evicted data keep it alive through their own shared_ptr.
        cache_.erase(old);
        cacheOrder_.pop_front();
    }
    if (packed->size() <= kCacheLimit) {
        cache_[key] = {size, stamp, packed};
        cacheOrder_.push_back(key);
        cacheBytes_ += packed->size();
    }
    return packed;
}

StaticReply StaticFiles::serve(const StaticRequest& request) const
{
    StaticReply reply;
    // Fills the shared reply, replacing its headers, as well as returning a copy; the 405 branch
    // relies on this to add Allow afterwards.
    auto plain = [&](int status, const std::string& text) {
        reply.status = status;
        reply.body = text + "\n";
        reply.size = reply.body.size();
        reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-cache"}};
        reply.headOnly = request.method == "HEAD";
        return reply;
    };
    if (request.method != "GET" && request.method != "HEAD") {
        plain(405, "use GET or HEAD");
        reply.headers.emplace_back("Allow", "GET, HEAD");
        return reply;
    }
    const std::string rel = relativePath(request.target);
    if (rel.empty())
        return plain(404, "not found");
    const fs::path file = inside(root_ / rel);
    if (file.empty())
        return plain(404, "not found");

    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    if (ec)
        return plain(404, "not found");
    const std::int64_t stamp = stampOf(file);
    const std::string type = contentType(rel);

    // The twin made beside the file at build time is preferred; else small text is packed here.
    fs::path sent = file;
    std::uint64_t sentSize = size;
    std::int64_t sentStamp = stamp;
    const char* coding = "";
    std::shared_ptr<const std::string> packed;
    // The order is fixed: br is tried first and any weight above 0 is enough, whatever gzip's
    // weight. Twins go through inside too, so a link out of the root is ignored.
    for (const auto& [name, suffix, mark] : {std::tuple{"br", ".br", "-br"}, std::tuple{"gzip", ".gz", "-gz"}}) {
        if (acceptance(request.acceptEncoding, name) <= 0)
            continue;
        const fs::path twin = inside(file.string() + suffix);
        if (twin.empty())
            continue;
        const auto twinSize = fs::file_size(twin, ec);
        if (ec)
            continue;
        sent = twin;
        sentSize = twinSize;
        sentStamp = stampOf(twin);
        coding = mark;
        break;
    }
    if (!*coding && compressible(type) && size >= kMinGzipOnTheFly && size <= kMaxGzipOnTheFly &&
        acceptance(request.acceptEncoding, "gzip") > 0) {
        // sentSize stays the plain size here and serves only the tag; the length sent comes from
        // packed.
        packed = gzipped(file, size, stamp);
        if (packed)
            coding = "-gz";
    }

    const std::string tag = entityTag(sentSize, sentStamp, coding);
    // Vary tells caches to keep one copy per Accept-Encoding, since the same URL can yield
    // differently encoded bytes.
    reply.headers = {
        {"Content-Type", type},
        {"Cache-Control", hasContentHash(rel) ? "public, max-age=31536000, immutable" : "no-cache"},
        {"ETag", tag},
        {"Vary", "Accept-Encoding"},
        {"X-Content-Type-Options", "nosniff"},
    };
    if (std::string(coding) == "-br")
        reply.headers.emplace_back("Content-Encoding", "br");
    else if (*coding)
        reply.headers.emplace_back("Content-Encoding", "gzip");

    reply.headOnly = request.method == "HEAD";
    // Tested after packing because a failed pack changes the tag. The 304 keeps the headers set
    // above.
    if (!request.ifNoneMatch.empty() && matches(request.ifNoneMatch, tag)) {
        reply.status = 304;
        reply.size = 0;
        return reply;
    }
    reply.status = 200;
    if (packed) {
        reply.size = packed->size();
        if (!reply.headOnly)
            reply.body = *packed;
    } else {
        // Set for HEAD as well, with the full size, so the sender must look at headOnly before
        // sending the file's content.
        reply.file = sent;
        reply.size = sentSize;
    }
    return reply;
}

} // namespace orvane::server
