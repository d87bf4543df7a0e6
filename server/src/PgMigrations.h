#pragma once

#include <vector>

namespace orvane::server {

// The PostgreSQL schema as numbered steps, compiled in from server/migrations/postgresql/.
class PgMigrations {
public:
    struct Step {
        const char* name; // file name, e.g. "001_board.sql"; steps apply in this order
        const char* sql;
    };
    static const std::vector<Step>& steps();
};

} // namespace orvane::server
