/*
 * Checks how a folder of static files is served by sending HTTP/1.1 requests to a running server
 * and comparing the replies with the bytes on disk. A Site starts the server, fills a web folder
 * inside the server's temporary directory and then attaches a StaticFiles to it, so a test can
 * rewrite a file between two requests and watch the answer change. Path and header parsing is also
 * tested by direct calls, without a request. The command-line test uses a separate process and its
 * own directory, and the slow-reader test opens its own sockets to control how fast it reads.
 */
#include "HttpClient.h"
#include "ServerProcess.h"
#include "StaticFiles.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <tuple>

using namespace orvane::server;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first. The stream is a temporary that closes at the end of the
// statement, so the content is flushed before the next request reads it. An existing file is
// replaced, which the tests use to change a page while it is being served.
void write(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Unpacks in a single call into a 1 MiB buffer. Input that is not gzip, is cut short or unpacks to
// more than the buffer gives the marker text instead, so a comparison with the expected page fails
// with something readable.
std::string gunzip(const std::string& packed)
{
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib accept a gzip header and trailer only. A
    // bare zlib stream is therefore refused.
    inflateInit2(&z, 15 + 16);
    std::string out(1 << 20, '\0');
    // zlib's input pointer is not const here, but inflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // All the input and the whole output buffer are there at once, so one call can finish.
    // Z_STREAM_END comes only after the checksum and length in the gzip trailer have matched.
    const int result = inflate(&z, Z_FINISH);
    // Drops the unused zero bytes of the buffer, which would otherwise make the comparison fail.
    out.resize(z.total_out);
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : "<not gzip>";
}

// A small site in web/ beside a secret one level up that no request may reach.
struct Site {
    // Has to stay the first member: web is initialised from server.dir(), and members are
    // initialised in the order they are declared.
    TestServer server;
    fs::path web = server.dir() / "web";
    // The 600 spaces make the page pack well. It has no .gz twin, so a gzip reply for it must have
    // been packed by the server.
    std::string page = "<!doctype html><title>game</title>" + std::string(600, ' ') + "<canvas></canvas>\n";
    std::string script = "console.log('game');\n";
    std::string data;
    std::unique_ptr<StaticFiles> files;

    // The server is already running when this body starts, and static files are attached only once
    // the folder is complete. TestServer::restart() builds a new HttpServer without them, so a
    // test that restarts has to call setStaticFiles again.
    Site()
    {
        write(server.dir() / "secret.txt", "SECRET");
        write(web / "index.html", page);
        write(web / "orvane.3f9a1c2b.js", script);
        // The twin is plain marker text and not real gzip. A body of GZ-TWIN shows that the stored
        // file was sent untouched and nothing was packed on the fly.
        write(web / "orvane.3f9a1c2b.js.gz", "GZ-TWIN");
        // The length 4 is needed because the literal starts with a zero byte, at which a plain C
        // string would end. Only a .br twin exists for this file, so a client that takes gzip
        // alone gets a copy packed by the server.
        write(web / "orvane.3f9a1c2b.wasm", std::string("\0asm", 4) + std::string(2000, 'w'));
        write(web / "orvane.3f9a1c2b.wasm.br", "BR-TWIN");
        // The fixed seed gives the same 300,000 bytes in each run, so a failure can be repeated.
        std::mt19937 random(7);
        for (int i = 0; i < 300'000; ++i)
            data.push_back(static_cast<char>(random()));
        write(web / "orvane.data", data);
        write(web / "style.css", "body{margin:0}");
        write(web / "icon.png", "\x89PNG");
        write(web / "logo.svg", "<svg/>");
        write(web / "site.webmanifest", "{}");
        write(web / "config.json", "{}");
        write(web / "font.ttf", "ttf");
        write(web / "music.ogg", "OggS");
        write(web / "hit.mp3", "ID3");
        write(web / "favicon.ico", "ico");
        write(web / "sub" / "index.html", "<p>sub</p>");
        write(web / ".hidden", "hidden");
        // One link leads out of the root and must be refused; the other stays inside and must be
        // served. Refusing or following links across the board would fail one of the two tests
        // that use them.
        fs::create_symlink(server.dir() / "secret.txt", web / "link-out.txt");
        fs::create_symlink(web / "style.css", web / "link-in.css");
        files = std::make_unique<StaticFiles>(web);
        // The server gets a plain pointer; files keeps the ownership.
        server.http().setStaticFiles(files.get());
    }

    // The target goes into the request line exactly as given, so dots, backslashes and broken
    // escapes reach the server unchanged. Each header in extra must end with its own CRLF, because
    // the blank line that closes the header block follows directly.
    HttpReply request(const std::string& method, const std::string& target, const std::string& extra = "")
    {
        return HttpClient::raw(server.port(), method + " " + target +
                                                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra +
                                                  "\r\n");
    }
};

} // namespace

TEST(ServerWebRoot, ServesEachKindWithItsTypeEncodingAndCacheLife)
{
    Site site;
    // The cases below keep pointers into this string, so it must outlive them. The age is in
    // seconds: 365 days of 86,400 seconds make 31,536,000.
    const std::string immutable = "public, max-age=31536000, immutable";
    // One request and the headers expected back. An empty accept means that no Accept-Encoding is
    // sent, and an empty encoding means that the file must come unpacked.
    struct Case {
        const char* target;
        const char* accept;
        const char* type;
        const char* encoding;
        const char* cache;
    };
    // The wasm rows show the choice of encoding. With gzip and br equally welcome the br twin
    // wins, though gzip is listed first; with gzip alone the file is packed; with both at q=0 it
    // goes out plain. The script has no br twin, so the same wide offer gives it gzip. Only names
    // with a content hash get the long cache life.
    const Case cases[] = {
        {"/", "", "text/html; charset=utf-8", "", "no-cache"},
        {"/index.html", "gzip, deflate", "text/html; charset=utf-8", "gzip", "no-cache"},
        {"/orvane.3f9a1c2b.js", "gzip, deflate, br", "text/javascript; charset=utf-8", "gzip", immutable.c_str()},
        {"/orvane.3f9a1c2b.wasm", "gzip, deflate, br", "application/wasm", "br", immutable.c_str()},
        {"/orvane.3f9a1c2b.wasm", "gzip", "application/wasm", "gzip", immutable.c_str()},
        {"/orvane.3f9a1c2b.wasm", "br;q=0, gzip;q=0", "application/wasm", "", immutable.c_str()},
        {"/orvane.data", "gzip, br", "application/octet-stream", "", "no-cache"},
        {"/style.css?v=2", "", "text/css; charset=utf-8", "", "no-cache"},
        {"/icon.png", "gzip", "image/png", "", "no-cache"},
        {"/logo.svg", "", "image/svg+xml", "", "no-cache"},
        {"/site.webmanifest", "", "application/manifest+json", "", "no-cache"},
        {"/config.json", "", "application/json", "", "no-cache"},
        {"/font.ttf", "", "font/ttf", "", "no-cache"},
        {"/music.ogg", "", "audio/ogg", "", "no-cache"},
        {"/hit.mp3", "", "audio/mpeg", "", "no-cache"},
        {"/favicon.ico", "", "image/x-icon", "", "no-cache"},
        {"/sub/", "", "text/html; charset=utf-8", "", "no-cache"},
        {"/link-in.css", "", "text/css; charset=utf-8", "", "no-cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " accepting '" + c.accept + "'");
        // Leaves the whole header out for an empty accept, since a header with an empty value
        // would be a different request.
        const auto reply =
            site.request("GET", c.target, *c.accept ? std::string("Accept-Encoding: ") + c.accept + "\r\n" : "");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("content-type"), c.type);
        EXPECT_EQ(reply.header("content-encoding"), c.encoding);
        EXPECT_EQ(reply.header("cache-control"), c.cache);
        // Expected on unpacked replies too: a shared cache must know that the same address can
        // give other bytes to another client.
        EXPECT_EQ(reply.header("vary"), "Accept-Encoding");
        // The body is compared as received, so for an encoded reply this is the packed size.
        EXPECT_EQ(reply.header("content-length"), std::to_string(reply.body.size()));
        EXPECT_FALSE(reply.header("etag").empty());
    }
    // What came is what is on disk: the twins as they are, the packed page unpacked, the big
    // file byte for byte.
    EXPECT_EQ(site.request("GET", "/").body, site.page);
    EXPECT_EQ(gunzip(site.request("GET", "/index.html", "Accept-Encoding: gzip\r\n").body), site.page);
    EXPECT_EQ(site.request("GET", "/orvane.3f9a1c2b.js", "Accept-Encoding: gzip\r\n").body, "GZ-TWIN");
    EXPECT_EQ(site.request("GET", "/orvane.3f9a1c2b.js").body, site.script);
    EXPECT_EQ(site.request("GET", "/orvane.3f9a1c2b.wasm", "Accept-Encoding: br\r\n").body, "BR-TWIN");
    EXPECT_EQ(site.request("GET", "/orvane.data").body, site.data);
}

TEST(ServerWebRoot, NothingOutsideTheRootOrHiddenIsReachable)
{
    Site site;
    // Covers plain and escaped dots, slashes and backslashes, a zero byte, broken escapes, hidden
    // names, a link out of the root, an empty first segment, a missing file and a folder without
    // its final slash. Two of them, /sub/../index.html and /./index.html, would resolve to a real
    // page inside the root, so dot segments must be refused and not resolved.
    const char* attempts[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt",
        "/sub/..%2f..%2fsecret.txt",
        "/..%5csecret.txt",
        "/sub\\..\\..\\secret.txt",
        "/sub/../index.html",
        "/./index.html",
        "/index.html%00.png",
        "/link-out.txt",
        "/.hidden",
        "/%2ehidden",
        "/%zz",
        "/index.html%",
        "//secret.txt",
        "/missing.js",
        "/sub",
    };
    for (const char* target : attempts) {
        SCOPED_TRACE(target);
        const auto reply = site.request("GET", target);
        // Either status will do: some targets are malformed and others merely name nothing that is
        // served.
        EXPECT_TRUE(reply.status == 404 || reply.status == 400) << reply.status;
        EXPECT_EQ(reply.body.find("SECRET"), std::string::npos);
        EXPECT_EQ(reply.body.find("hidden"), std::string::npos);
    }
    // A relative or absolute-form target never names a file either.
    for (const char* target : {"secret.txt", "http://127.0.0.1/../secret.txt"}) {
        // Calls the parser directly. An empty result stands for a target that names no file.
        EXPECT_EQ(StaticFiles::relativePath(target), "") << target;
    }
}

TEST(ServerWebRoot, AnUnchangedFileIsAnsweredNotModified)
{
    Site site;
    const auto first = site.request("GET", "/orvane.data");
    const std::string tag = first.header("etag");
    // Stops the test here, because with an empty tag the requests below would prove nothing.
    ASSERT_FALSE(tag.empty());

    // The four forms that must match: the tag itself, its weak form, a list that contains it, and
    // the star that matches any existing file.
    for (const std::string& sent : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
        SCOPED_TRACE(sent);
        const auto again = site.request("GET", "/orvane.data", "If-None-Match: " + sent + "\r\n");
        EXPECT_EQ(again.status, 304);
        EXPECT_EQ(again.body, "");
        // A 304 repeats the tag and the cache rule, so the client can renew the copy it already
        // holds.
        EXPECT_EQ(again.header("etag"), tag);
        EXPECT_EQ(again.header("cache-control"), "no-cache");
    }
    EXPECT_EQ(site.request("GET", "/orvane.data", "If-None-Match: \"other\"\r\n").status, 200);

    // Each encoding is its own representation with its own tag.
    const auto packed = site.request("GET", "/index.html", "Accept-Encoding: gzip\r\n");
    const auto plain = site.request("GET", "/index.html");
    EXPECT_NE(packed.header("etag"), plain.header("etag"));
    // Sends the plain copy's tag while asking for gzip. A 304 would tell the client to reuse bytes
    // in another encoding than the one now chosen, so the full reply must come.
    EXPECT_EQ(site.request("GET", "/index.html", "If-None-Match: " + plain.header("etag") + "\r\nAccept-Encoding: gzip\r\n")
                  .status,
              200);

    // A changed file gets a new tag, and the old one no longer matches.
    write(site.web / "orvane.data", site.data + "more");
    // The file grew from 300,000 to 300,004 bytes, so the change shows in its size as well as in
    // its write time.
    const auto changed = site.request("GET", "/orvane.data", "If-None-Match: " + tag + "\r\n");
    EXPECT_EQ(changed.status, 200);
    EXPECT_NE(changed.header("etag"), tag);
    EXPECT_EQ(changed.body, site.data + "more");
    // The page packed on the fly follows a change too.
    write(site.web / "index.html", site.page + "<!-- new -->");
    // This page was already requested packed above, so a packed copy kept from then would lack the
    // added comment and fail here.
    EXPECT_EQ(gunzip(site.request("GET", "/index.html", "Accept-Encoding: gzip\r\n").body), site.page + "<!-- new -->");
}

// Sends each target once as GET and once as HEAD and compares the headers, so no expected values
// are written down. The missing file is included because error replies must follow the same rule.
TEST(ServerWebRoot, HeadTellsWhatGetWouldSendWithoutTheBody)
{
    Site site;
    for (const auto& [target, accept] : std::vector<std::pair<std::string, std::string>>{
             {"/orvane.data", ""}, {"/index.html", "Accept-Encoding: gzip\r\n"}, {"/missing", ""}}) {
        SCOPED_TRACE(target);
        const auto get = site.request("GET", target, accept);
        const auto head = site.request("HEAD", target, accept);
        EXPECT_EQ(head.status, get.status);
        EXPECT_EQ(head.body, "");
        // The length is that of the body GET sent, although the HEAD reply itself carries none.
        EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
        EXPECT_EQ(head.header("content-type"), get.header("content-type"));
        EXPECT_EQ(head.header("content-encoding"), get.header("content-encoding"));
        EXPECT_EQ(head.header("etag"), get.header("etag"));
    }
    // On a kept-alive connection a HEAD leaves the stream in step for the next request.
    const std::string both = "HEAD /orvane.data HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /style.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Both requests go out in one write, and only the second asks to close. Nothing may follow the
    // HEAD reply's headers, so what is taken for its body is really the second reply, which is
    // then found by its status line and parsed by itself.
    const auto reply = HttpClient::raw(site.server.port(), both);
    EXPECT_EQ(reply.status, 200);
    const auto second = reply.body.find("HTTP/1.1 200");
    ASSERT_NE(second, std::string::npos) << reply.body;
    EXPECT_EQ(HttpClient::parse(reply.body.substr(second)).body, "body{margin:0}");

    // And so does a file sent in chunks.
    const std::string streamed = "GET /orvane.data HTTP/1.1\r\nHost: x\r\n\r\n"
                                 "GET /style.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const auto pair = HttpClient::raw(site.server.port(), streamed);
    // The first body must be exactly 300,000 bytes long, with the second reply starting right
    // after it. The check also keeps substr below from being asked for a position past the end,
    // which would throw.
    ASSERT_GE(pair.body.size(), site.data.size());
    EXPECT_EQ(pair.body.substr(0, site.data.size()), site.data);
    EXPECT_EQ(HttpClient::parse(pair.body.substr(site.data.size())).body, "body{margin:0}");
}

TEST(ServerWebRoot, TheApiKeepsItsRoutesAndOtherMethodsAreRefused)
{
    Site site;
    const auto health = site.request("GET", "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json()["status"], "ok");
    // 405 shows that the path is still known to the API and that only the method is wrong. The
    // JSON content type in the next lines shows that the API answered and not the static files.
    EXPECT_EQ(site.request("GET", "/api/leaderboard").status, 405);
    EXPECT_EQ(site.request("GET", "/api/leaderboard").header("content-type"), "application/json");
    EXPECT_EQ(site.request("GET", "/api").header("content-type"), "application/json");
    EXPECT_EQ(site.request("GET", "/dashboard").header("content-type"), "application/json");
    const auto identity = site.server.createIdentity();
    EXPECT_FALSE(identity.empty());

    // The explicit zero length tells the server that no body follows.
    const auto post = site.request("POST", "/index.html", "Content-Length: 0\r\n");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.header("allow"), "GET, HEAD");
}

TEST(ServerWebRoot, ContentHashedNames)
{
    // As the rows show, a hash is a run of at least eight hex digits after a dot, dash or
    // underscore and right before the extension. 3f9a1c2b counts with its eight digits and 3f9a1c2
    // fails with seven; a stray x spoils the run, and a name that is nothing but the hash does not
    // count.
    const std::pair<const char*, bool> names[] = {
        {"orvane.3f9a1c2b.wasm", true},   {"index-0a1b2c3d4e.js", true}, {"assets/a_deadbeef99.png", true},
        {"index.html", false},            {"3f9a1c2b.js", false},        {"orvane.3f9a1c2.wasm", false},
        {"orvane.3f9a1c2bx.wasm", false}, {"background.png", false},     {"orvane.data", false},
    };
    for (const auto& [name, hashed] : names)
        EXPECT_EQ(StaticFiles::hasContentHash(name), hashed) << name;

    // Header, coding and expected weight. A listed coding without q weighs 1, a star speaks for
    // codings that are not named, case does not matter, and a coding that is neither named nor
    // covered by a star weighs 0.
    const std::tuple<const char*, const char*, double> accepts[] = {
        {"gzip, deflate, br", "br", 1},  {"gzip;q=0.5", "gzip", 0.5}, {"br;q=0", "br", 0},
        {"*", "gzip", 1},                {"identity", "gzip", 0},     {"GZIP", "gzip", 1},
        {"*;q=0, gzip", "br", 0},        {"", "gzip", 0},
    };
    for (const auto& [header, coding, q] : accepts)
        EXPECT_DOUBLE_EQ(StaticFiles::acceptance(header, coding), q) << header << " / " << coding;
}

// Starts the real program twice: once with a root that does not exist, where it must exit with 1
// and name the folder, and once with the root given by the environment alone.
TEST(ServerWebRoot, TheCommandLineAndEnvironmentNameTheRoot)
{
    const fs::path dir = fs::temp_directory_path() / ("orvane-web-root-" + std::to_string(std::random_device{}()));
    write(dir / "web" / "index.html", "<p>hi</p>");
    // Holds no --web-root, so in the second half the folder can only come from the variable. Port
    // 0 lets the system choose a free port, which is asked for afterwards.
    const std::vector<std::string> common = {"--port", "0", "--db", (dir / "server.sqlite").string(), "--config",
                                             ORVANE_SERVER_FIXTURES "/configuration.json", "--log-level", "warn"};

    auto missing = common;
    missing.insert(missing.end(), {"--web-root", (dir / "nowhere").string()});
    ServerProcess bad(missing);
    EXPECT_EQ(bad.wait(), 1);
    EXPECT_NE(bad.errors().find("nowhere is not a folder"), std::string::npos) << bad.errors();

    ::setenv("ORVANE_WEB_ROOT", (dir / "web").c_str(), 1);
    {
        // Lives in an inner block so that it is gone before the directory with its database is
        // removed.
        ServerProcess server(common);
        ::unsetenv("ORVANE_WEB_ROOT");
        // The variable is already unset here, so a failed ASSERT below, which leaves the test at
        // once, cannot pass it on to later tests.
        const auto port = server.waitForPort();
        ASSERT_NE(port, 0) << server.errors();
        EXPECT_EQ(HttpClient::get(port, "/").body, "<p>hi</p>");
        EXPECT_EQ(HttpClient::get(port, "/health").status, 200);
    }
    ::unsetenv("ORVANE_WEB_ROOT");
    fs::remove_all(dir);
}

TEST(ServerWebRoot, ABigFileReachesASlowReaderAndAStalledOneIsDropped)
{
    Site site; // its server gives a request 2 s
    std::string big(3 * 1024 * 1024, '\0');
    // The pattern i * 7 repeats every 256 bytes, so i / 4096 shifts it by one in each 4 KiB block:
    // byte 0 is 0 and byte 4096 is 1. A lost, doubled or swapped neighbouring block therefore
    // shows.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    write(site.web / "big.data", big);
    const std::string request = "GET /big.data HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

    // Connects, sends the request and returns without reading. The caller must close the
    // descriptor.
    auto slowSocket = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before connect, so the small receive window holds from the handshake on and the
        // server soon has to wait for the reader.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(site.server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        return fd;
    };

    // About 200 KB/s with a small window: longer in all than the request deadline, never still
    // for long, and still reading after the server has handed the last byte to the kernel.
    const int slow = slowSocket();
    std::string got;
    char buffer[65536];
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        // Zero means that the server closed after the last byte, and a negative value is an error.
        // Both end the loop; the checks below tell whether the file is whole.
        const auto n = ::recv(slow, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
        // At most 50 reads a second. With about 4 KiB a read that is 204,800 bytes a second, or
        // some 15 s for the 3 MiB.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(slow);
    // Without this the test could pass on a transfer that never outlasted the 2 s deadline.
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
    const auto reply = HttpClient::parse(got);
    EXPECT_EQ(reply.status, 200);
    // Compares inside EXPECT_TRUE so that a failure prints two sizes and not megabytes of binary
    // data.
    EXPECT_TRUE(reply.body == big) << reply.body.size() << " of " << big.size() << " bytes";

    // A reader that stops is let go once a chunk has waited the whole deadline.
    const int stalled = slowSocket();
    // Well inside the deadline, so the stalled connection must still be counted; exactly one also
    // means that the finished reader above is gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(site.server.http().openConnections(), 1u);
    // Waits up to 60 times 100 ms, which is 6 s or three times the deadline, and stops as soon as
    // the connection is dropped.
    for (int i = 0; i < 60 && site.server.http().openConnections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The client closes its socket only after this check, so the drop must have come from the
    // server.
    EXPECT_EQ(site.server.http().openConnections(), 0u);
    ::close(stalled);
}
