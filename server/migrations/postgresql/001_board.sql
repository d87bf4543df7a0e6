-- The board shared by every server: identities with their bests, spent run tickets, the log of
-- changes each server keeps its ranks from, and shared state (the ticket key).
CREATE TABLE players (
    identity TEXT PRIMARY KEY,
    platform TEXT NOT NULL,
    created_ms BIGINT NOT NULL,
    initials TEXT,
    best_score BIGINT,
    reached_sequence BIGINT,
    banned BOOLEAN NOT NULL DEFAULT FALSE
);
CREATE INDEX players_by_rank ON players (best_score DESC, reached_sequence ASC) WHERE best_score IS NOT NULL;
CREATE SEQUENCE reached_sequence;

CREATE TABLE used_tickets (
    ticket TEXT PRIMARY KEY,
    expires_ms BIGINT NOT NULL
);

CREATE TABLE changes (
    id BIGSERIAL PRIMARY KEY,
    kind TEXT NOT NULL,
    identity TEXT NOT NULL,
    score BIGINT,
    sequence BIGINT,
    old_score BIGINT,
    old_sequence BIGINT,
    at_ms BIGINT NOT NULL
);

CREATE TABLE server_state (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
