-- Analytics as daily counters (the report reads them as they are), one row a player a day for
-- distinct players, the batch ids seen (a batch sent twice counts once) and where each session
-- stands between batches.
CREATE TABLE analytics_counts (
    day TEXT NOT NULL,
    metric TEXT NOT NULL,
    subject TEXT NOT NULL,
    difficulty INTEGER NOT NULL,
    n BIGINT NOT NULL,
    PRIMARY KEY (day, metric, subject, difficulty)
);
CREATE TABLE analytics_players (
    day TEXT NOT NULL,
    player TEXT NOT NULL,
    PRIMARY KEY (day, player)
);
CREATE TABLE analytics_batches (
    batch TEXT PRIMARY KEY,
    received_ms BIGINT NOT NULL
);
CREATE INDEX analytics_batches_by_time ON analytics_batches (received_ms);
CREATE TABLE analytics_sessions (
    player TEXT NOT NULL,
    session TEXT NOT NULL,
    fails INTEGER NOT NULL,
    last_end_role TEXT NOT NULL,
    updated_ms BIGINT NOT NULL,
    PRIMARY KEY (player, session)
);
CREATE INDEX analytics_sessions_by_time ON analytics_sessions (updated_ms);
