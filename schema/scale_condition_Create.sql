CREATE TABLE IF NOT EXISTS scale_condition (
    row_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT DEFAULT '',
    msg TEXT DEFAULT '',
    condition_str TEXT DEFAULT '',
    pos INTEGER DEFAULT 0,
    enabled INTEGER DEFAULT 1,
    severity INTEGER DEFAULT 0
);
