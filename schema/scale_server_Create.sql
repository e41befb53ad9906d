CREATE TABLE IF NOT EXISTS scale_server (
    name TEXT NOT NULL,
    port INTEGER DEFAULT 0,
    update_interval INTEGER DEFAULT 1000
);
