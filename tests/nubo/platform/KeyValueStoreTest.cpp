/*
 * Checks that SqliteKeyValueStore keeps JSON values with their types in a file, and what it does
 * when that file cannot be used. The first tests write through one store and read through another,
 * after an orderly close, after a kill and with both open at once. The rest open by directory and
 * name through openNamed, with a recording output in place of the current one, and check whether
 * the store saves, what it logged and what became of the old file.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/io/SqliteKeyValueStore.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nubo::SqliteKeyValueStore;

namespace {

// The JSON kind the game cares about: signed and unsigned whole numbers are one kind.
std::string kind(const json& v) {
    // Both number checks must come before type_name(), which answers "number" for whole and real
    // alike.
    if (v.is_number_integer()) return "whole";
    if (v.is_number_float()) return "real";
    return v.type_name();
}

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/kvstore-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error code version does not throw on a file system error, which matters inside a
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

} // namespace

TEST(KeyValueStore, EveryJsonTypeRoundTripsAcrossReopen) {
    TempDir dir;
    const std::vector<std::pair<std::string, json>> cases = {
        {"true", true},
        {"false", false},
        {"whole", 42},
        {"zero", 0},
        {"negative", -7},
        {"big", 1700000000123LL},
        {"real", 2.5},
        {"real_whole", 3.0},
        {"text", "AAA"},
        {"empty_text", ""},
        {"unicode", "caf\u00e9 \u2603"},
        {"object", json{{"a.description", "x"}, {"crm_url", "https://h/p?q=1"}}},
    };
    {
        // The inner block destroys this store before the next one opens, so the values read below
        // have to come from the file.
        auto store = SqliteKeyValueStore::open(dir.path / "s.sqlite");
        ASSERT_TRUE(store);
        for (const auto& [k, v] : cases) store->set(k, v);
    }
    auto store = SqliteKeyValueStore::open(dir.path / "s.sqlite");
    ASSERT_TRUE(store);
    for (const auto& [k, v] : cases) {
        auto got = store->get(k);
        ASSERT_TRUE(got) << k;
        EXPECT_EQ(*got, v) << k;
        // Equality alone is not enough: nlohmann's json holds 3.0 equal to 3, so a real that came
        // back as a whole number would pass the line above.
        EXPECT_EQ(kind(*got), kind(v)) << k;
    }
    // Absent is not false, and removal makes a key absent again.
    EXPECT_FALSE(store->get("never"));
    store->remove("false");
    EXPECT_FALSE(store->get("false"));
    // The new value has another type than the old one, so the stored type must be replaced along
    // with the value.
    store->set("whole", "replaced");
    EXPECT_EQ(store->get("whole"), json("replaced"));
}

TEST(KeyValueStore, WriteSurvivesKillRightAfterItReturned) {
    TempDir dir;
    fs::path file = dir.path / "kill.sqlite";
    // The child sends one byte through this pipe once both writes have returned. The parent's read
    // waits for it, so the kill cannot come too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        auto store = SqliteKeyValueStore::open(file);
        // _exit skips destructors and exit handlers. An ordinary return would run the child's copy
        // of TempDir and delete the directory the parent still needs.
        if (!store) _exit(2);
        store->set("best_score", 1250);
        store->set("identity", "abc");
        char ok = 1;
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        pause(); // killed here, before any orderly close
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 and the
    // test fail; left open, the read would wait for ever.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Proves that the child died by the signal and did not leave through one of its _exit calls.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto store = SqliteKeyValueStore::open(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get("best_score"), json(1250));
    EXPECT_EQ(store->get("identity"), json("abc"));
}

TEST(KeyValueStore, CorruptFileIsMovedAsideAndStoreStartsFresh) {
    TempDir dir;
    fs::path file = dir.path / "orvane_game_scores.sqlite";
    {
        std::ofstream out(file, std::ios::binary);
        out << "this is not a database, just some bytes that were left here by a crash";
    }
    auto log = std::make_shared<nubo::RecordingOutput>();
    nubo::DiagnosticOutput::setCurrent(log);
    // openNamed adds ".sqlite" to the name, so this opens the spoilt file written above.
    auto store = SqliteKeyValueStore::openNamed(dir.path, "orvane_game_scores");
    // The current output is shared by the whole process, so it is reset as soon as the store is
    // open, before a failing ASSERT could leave the test early.
    nubo::DiagnosticOutput::setCurrent(nullptr);

    ASSERT_TRUE(store);
    EXPECT_FALSE(store->get("identity"));
    store->set("identity", "fresh");
    EXPECT_EQ(store->get("identity"), json("fresh"));
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_NE(log->lines[0].find("moved to"), std::string::npos);

    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        auto name = entry.path().filename().string();
        if (name.rfind("orvane_game_scores.sqlite.corrupt-", 0) == 0) {
            ++aside;
            std::ifstream in(entry.path());
            // The file set aside must still hold the old bytes; a renamed but emptied file would
            // fail here.
            std::string content((std::istreambuf_iterator<char>(in)), {});
            EXPECT_NE(content.find("not a database"), std::string::npos);
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST(KeyValueStore, TwoConnectionsOnOneFileSeeEachOthersWrites) {
    TempDir dir;
    auto a = SqliteKeyValueStore::open(dir.path / "shared.sqlite");
    auto b = SqliteKeyValueStore::open(dir.path / "shared.sqlite");
    ASSERT_TRUE(a && b);
    // The writes alternate while both connections stay open, so neither may keep a lock on the
    // file after set() returns. The last value written by each is 49.
    for (int i = 0; i < 50; ++i) {
        a->set("n", i);
        b->set("m", i);
    }
    EXPECT_EQ(b->get("n"), json(49));
    EXPECT_EQ(a->get("m"), json(49));
}

TEST(KeyValueStore, UnopenablePathFallsBackToMemoryStore) {
    auto log = std::make_shared<nubo::RecordingOutput>();
    nubo::DiagnosticOutput::setCurrent(log);
    // No directory can be made under /proc, so the file cannot be created, even by root. The
    // caller still gets a working store, and something must be logged.
    auto store = SqliteKeyValueStore::openNamed("/proc/no-such-dir", "x");
    nubo::DiagnosticOutput::setCurrent(nullptr);
    ASSERT_TRUE(store);
    store->set("k", true);
    EXPECT_EQ(store->get("k"), json(true));
    EXPECT_FALSE(log->lines.empty());
}

// A store file that is there but holds nothing must not be replaced by a fresh store: the
// progress may still be recoverable (from a backup, a sync copy), and the session says it is
// not saving.
TEST(KeyValueStore, FileThatLostItsStoreIsLeftAloneAndTheSessionIsUnsaved) {
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"zero bytes", [](const fs::path& f) { std::ofstream(f, std::ios::binary).flush(); }},
        {"database without the store's table",
         [](const fs::path& f) {
             // The temporary store is destroyed at the end of this statement, so it is closed
             // before the plain SQLite connection opens the same file.
             SqliteKeyValueStore::open(f)->set("unlock_level", 3);
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // The checkpoint moves the write-ahead log into the main file and empties it, so the
             // size measured below is settled.
             sqlite3_exec(db, "DROP TABLE kv; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path file = dir.path / "orvane_game_unlocks.sqlite";
        c.make(file);
        const auto before = fs::file_size(file);
        auto log = std::make_shared<nubo::RecordingOutput>();
        nubo::DiagnosticOutput::setCurrent(log);
        auto store = SqliteKeyValueStore::openNamed(dir.path, "orvane_game_unlocks");
        nubo::DiagnosticOutput::setCurrent(nullptr);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->unsaved());
        // A write must reach only the session and not the file. For the zero byte case the size
        // has to stay 0, which creating even an empty table would change.
        store->set("unlock_level", 0);
        EXPECT_EQ(fs::file_size(file), before);
        bool said = false;
        for (const auto& line : log->lines) said |= line.find("is empty where it held data") != std::string::npos;
        EXPECT_TRUE(said);
        for (const auto& entry : fs::directory_iterator(dir.path))
            EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
    }
}

TEST(KeyValueStore, UsableAndUnopenableStoresSayWhetherTheySave) {
    TempDir dir;
    auto fresh = SqliteKeyValueStore::openNamed(dir.path, "fresh");
    EXPECT_FALSE(fresh->unsaved());
    fresh.reset();
    // Nothing was ever set in this store, yet it must open as one that saves: a store without
    // entries is not one that lost its data.
    EXPECT_FALSE(SqliteKeyValueStore::openNamed(dir.path, "fresh")->unsaved());
    auto log = std::make_shared<nubo::RecordingOutput>();
    nubo::DiagnosticOutput::setCurrent(log);
    EXPECT_TRUE(SqliteKeyValueStore::openNamed("/proc/no-such-dir", "x")->unsaved());
    nubo::DiagnosticOutput::setCurrent(nullptr);
}
